#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

ObjectBase::ObjectBase(std::shared_ptr<State> state) : state_(std::move(state)), thread_(GetCurrentThreadId()) {
  // Completions are posted to this thread: it needs its queue before anyone posts.
  MSG msg;
  PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
}

void ObjectBase::Post(std::function<void()> task) const { runtime::PostTask(thread_, std::move(task)); }

}  // namespace fake_engine
