#pragma once
// Shared by the fake engine's tests: pumping this thread's queue, and reading
// task-allocator strings.

#include <chrono>
#include <functional>
#include <string>

#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"
#include "tests/support/pump_messages.h"

namespace fake_engine::testing {

// Runs this thread's messages until `done` holds or the timeout passes.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  return PumpMessagesUntil(done, timeout);
}

// Takes a string the engine handed out.
inline std::string Take(LPWSTR text) { return runtime::ToUtf8(runtime::TakeCoTaskMemString(text)); }

}  // namespace fake_engine::testing
