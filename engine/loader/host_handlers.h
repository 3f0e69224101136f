#pragma once
// Calls of the host's completion handlers.

#include "runtime/com/unknown.h"

namespace engine::loader {

// Null handlers are skipped; a handler that throws fails on the host's side
// only.
template <class Handler, class... Args>
void InvokeHandler(const ComPtr<Handler>& handler, Args... args) {
  if (!handler) return;
  try {
    handler->Invoke(args...);
  } catch (...) {
    // The host's failure stays on the host's side.
  }
}

}  // namespace engine::loader
