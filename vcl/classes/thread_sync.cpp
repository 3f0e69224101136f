// The queue of calls that wait for the main thread (Synchronize, Queue) and
// the main thread's identity.

#include <deque>
#include <memory>

#include "runtime/window/messages.h"
#include "vcl/classes/thread.h"
#include "vcl/classes/thread_sync_internal.h"

namespace {

struct SyncCall {
  TThreadMethod method;
  TThread* thread = nullptr;
  bool waited = false;  // Synchronize: the caller waits for done
  bool done = false;
  std::exception_ptr error;
};

struct SyncState {
  std::mutex mutex;
  std::condition_variable signal;
  std::deque<std::shared_ptr<SyncCall>> calls;
};

// Never freed: worker threads may still touch it while the process exits.
SyncState& State() {
  static SyncState* state = new SyncState;
  return *state;
}

std::atomic<DWORD> mainThreadId{0};

// The thread that runs static initialization is the main thread by default.
const bool mainThreadRecorded = [] {
  DWORD expected = 0;
  mainThreadId.compare_exchange_strong(expected, GetCurrentThreadId());
  return true;
}();

void Enqueue(const std::shared_ptr<SyncCall>& call) {
  SyncState& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.calls.push_back(call);
  }
  state.signal.notify_all();
  // Wakes the main thread's loop; when it has no queue, CheckSynchronize still runs the call.
  // A queued call's error goes to the runtime, which reports failed tasks.
  runtime::PostTask(MainThreadID(), [] { CheckSynchronize(); });
}

bool OnMainThread() { return GetCurrentThreadId() == MainThreadID(); }

}  // namespace

namespace vcl::detail {

std::mutex& SyncMutex() { return State().mutex; }
std::condition_variable& SyncSignal() { return State().signal; }
bool SyncPendingLocked() { return !State().calls.empty(); }

}  // namespace vcl::detail

DWORD MainThreadID() {
  DWORD id = mainThreadId.load();
  if (id == 0) {
    // Asked before static initialization reached us: the asking thread is the one initializing.
    mainThreadId.compare_exchange_strong(id, GetCurrentThreadId());
    id = mainThreadId.load();
  }
  return id;
}

void vcl::SetMainThread() {
  mainThreadId = GetCurrentThreadId();
  runtime::PendingMessageCount();  // creates the thread's queue, so posted calls can reach it
}

void TThread::Synchronize(TThread*, TThreadMethod Method) {
  if (!Method) return;
  if (OnMainThread()) {
    Method();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  call->method = std::move(Method);
  call->waited = true;
  Enqueue(call);
  SyncState& state = State();
  {
    std::unique_lock lock(state.mutex);
    state.signal.wait(lock, [&] { return call->done; });
  }
  if (call->error) std::rethrow_exception(call->error);
}

void TThread::Queue(TThread* AThread, TThreadMethod Method) {
  if (!Method) return;
  if (OnMainThread()) {
    Method();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  call->method = std::move(Method);
  call->thread = AThread;
  Enqueue(call);
}

void TThread::RemoveQueuedEvents(TThread* AThread) {
  if (!AThread) return;
  SyncState& state = State();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.calls, [&](const auto& call) { return !call->waited && call->thread == AThread; });
}

bool CheckSynchronize(int Timeout) {
  if (!OnMainThread()) {
    throw EThread(u"CheckSynchronize called from thread " + runtime::IntToStr(GetCurrentThreadId()) +
                  u", which is not the main thread");
  }
  SyncState& state = State();
  std::size_t budget = 0;
  {
    std::unique_lock lock(state.mutex);
    if (Timeout > 0 && state.calls.empty()) {
      state.signal.wait_for(lock, std::chrono::milliseconds(Timeout), [&] { return !state.calls.empty(); });
    }
    // Only what is waiting now: calls that keep arriving cannot hold the main thread here.
    budget = state.calls.size();
  }
  bool ran = false;
  for (; budget > 0; --budget) {
    std::shared_ptr<SyncCall> call;
    {
      std::lock_guard lock(state.mutex);
      if (state.calls.empty()) break;
      call = std::move(state.calls.front());
      state.calls.pop_front();
    }
    ran = true;
    if (!call->waited) {
      call->method();
      continue;
    }
    try {
      call->method();
    } catch (...) {
      call->error = std::current_exception();
    }
    {
      std::lock_guard lock(state.mutex);
      call->done = true;
      // Let go under the lock: the waiting thread is then the last owner of
      // the call and of any exception in it.
      call.reset();
    }
    state.signal.notify_all();
  }
  return ran;
}
