/*
 * Answers, from what the test set up, whether a call is to fail and whether an interface is
 * missing.
 */
#include "tests/support/fake_engine/state.h"

#include <algorithm>

namespace fake_engine {

std::optional<Failure> State::TakeFailure(std::string_view name) {
  auto it = failures.find(name);
  if (it == failures.end()) return std::nullopt;
  // A copy, since the erase below would invalidate a reference.
  Failure failure = it->second;
  if (failure.times == FailTimes::Once) failures.erase(it);
  return failure;
}

bool State::Lacks(const GUID& iid) const {
  return std::find(lackedInterfaces.begin(), lackedInterfaces.end(), iid) != lackedInterfaces.end();
}

}  // namespace fake_engine
