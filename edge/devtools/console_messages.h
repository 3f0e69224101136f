#pragma once
// The page's console output, read from the two DevTools events the back end
// subscribes to at every initialization. Only the first argument that has a
// value becomes the text; the line and the time are never known.

#include <optional>

#include "browser/models/log_entry.h"
#include "runtime/text/ustring.h"

inline constexpr char16_t kLogEntryAdded[] = u"Log.entryAdded";
inline constexpr char16_t kRuntimeConsoleAPICalled[] = u"Runtime.consoleAPICalled";

// The starting values: no level, no text, no address, line -1, time 0.
void InitLogEntry(TVuvWebBrowserLogEntry& ALogEntry);

// "Runtime.consoleAPICalled": nothing for a call type without a level
// (console.table, say) or text that is not JSON.
std::optional<TVuvWebBrowserLogEntry> ParseConsoleAPICalled(const String& AJSON);

// "Log.entryAdded": always an entry; unreadable text leaves the starting values.
TVuvWebBrowserLogEntry ParseLogEntryAdded(const String& AJSON);
