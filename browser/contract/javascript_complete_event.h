#pragma once
// Completion of an asynchronous script: receives the engine's result as JSON
// text, unchanged (a string result keeps its quotes and escapes). It may be
// empty; an empty callable is not called. Copies share the closure, so it
// lives as long as its last holder.

#include <functional>

#include "runtime/text/ustring.h"

using TVuvWebBrowserJavaScriptCompleteEvent = std::function<void(const String& AValue)>;
