#include <algorithm>

#include "runtime/window/messages.h"
#include "tests/conformance/engine_under_test.h"

namespace conformance {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WaitMessageTimeout(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

}  // namespace conformance
