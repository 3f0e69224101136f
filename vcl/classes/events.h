#pragma once
// Event handler types. An event is a std::function member named On…; it is
// "assigned" when the function is set.

#include <functional>

class TObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;

template <class Handler>
bool Assigned(const std::function<Handler>& handler) {
  return static_cast<bool>(handler);
}
