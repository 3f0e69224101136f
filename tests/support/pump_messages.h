#pragma once
// Runs the calling thread's message loop for tests: posted engine
// completions and events arrive only this way.

#include <algorithm>
#include <chrono>
#include <functional>

#include "runtime/window/messages.h"

// Runs this thread's messages until `done` holds or the timeout passes; true
// when `done` held.
inline bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WaitMessageTimeout(static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

// Runs the messages waiting now and those they post, bounded so that a task
// that keeps posting cannot hang the test; true when the queue emptied.
inline bool PumpPending(int bound = 100000) {
  MSG msg;
  for (int i = 0; i < bound; ++i) {
    if (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) return true;
    DispatchMessageW(&msg);
  }
  return false;
}
