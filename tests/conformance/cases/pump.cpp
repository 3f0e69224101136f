/*
 * Provides the cases' PumpUntil by passing condition and timeout on to PumpMessagesUntil.
 */
#include "tests/conformance/engine_under_test.h"
#include "tests/support/pump_messages.h"

namespace conformance {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return PumpMessagesUntil(done, timeout);
}

}  // namespace conformance
