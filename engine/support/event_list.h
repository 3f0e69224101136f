#pragma once
// The handlers registered for one engine event, each under its own token.
// Shared by the real engine and the test engine so both register, remove and
// raise alike: removal by an unknown token is harmless, a handler removed
// while the event is being raised is not called afterwards, and a failure
// inside a handler never escapes into the engine.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/public/types.h"
#include "runtime/com/unknown.h"

namespace engine {

// Tokens are unique in the process, so a token from one event or object can
// never remove another's handler.
inline std::int64_t NextEventToken() {
  static std::atomic<std::int64_t> next{1};
  return next.fetch_add(1);
}

template <class Handler>
class EventList {
 public:
  HRESULT Add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    try {
      const std::int64_t value = NextEventToken();
      handlers_.push_back({value, ComPtr<Handler>(handler)});
      token->value = value;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT Remove(EventRegistrationToken token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == token.value) {
        handlers_.erase(it);
        break;
      }
    }
    return S_OK;
  }

  bool Empty() const { return handlers_.empty(); }
  void Clear() { handlers_.clear(); }

  // Calls every handler registered when the raise began and still registered
  // when its turn comes.
  template <class... Args>
  void Raise(Args... args) {
    std::vector<std::pair<std::int64_t, ComPtr<Handler>>> snapshot;
    try {
      snapshot = handlers_;
    } catch (...) {
      return;
    }
    for (auto& [value, handler] : snapshot) {
      if (!Registered(value)) continue;
      try {
        handler->Invoke(args...);
      } catch (...) {
        // A host handler's failure stays on the host's side.
      }
    }
  }

 private:
  bool Registered(std::int64_t value) const {
    for (const auto& entry : handlers_) {
      if (entry.first == value) return true;
    }
    return false;
  }

  std::vector<std::pair<std::int64_t, ComPtr<Handler>>> handlers_;
};

}  // namespace engine
