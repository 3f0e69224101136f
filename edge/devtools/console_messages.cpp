/*
 * Turns the JSON of two DevTools events into log entries by walking nested objects one named
 * member at a time. Both parsers start from a blank entry, map the level name through a table of
 * their own and overwrite just the fields they find. At the end the console parser drops an entry
 * whose level stayed unknown, while the log parser returns it.
 */
#include "edge/devtools/console_messages.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "vcl/system/json.h"

namespace {

// A member looked up by name; anything but an object has none.
TJSONValue* Member(const TJSONValue* AValue, const String& AName) {
  // Casting null gives null, so lookups can be chained, even on a failed parse, without a test at
  // each step.
  const auto* object = dynamic_cast<const TJSONObject*>(AValue);
  return object ? object->GetValue(AName) : nullptr;
}

// A string's contents, a number or Boolean as written, empty for null.
String MemberText(const TJSONValue* AValue) {
  if (!AValue || AValue->IsNull()) return String();
  return AValue->Value();
}

TVuvWebBrowserLogSeverityLevel LevelOf(const String& AName,
                                       std::initializer_list<std::pair<const char16_t*, TVuvWebBrowserLogSeverityLevel>>
                                           ANames) {
  for (const auto& [name, level] : ANames) {
    if (AName == name) return level;
  }
  return lslUnknown;
}

}  // namespace

void InitLogEntry(TVuvWebBrowserLogEntry& ALogEntry) { ALogEntry = TVuvWebBrowserLogEntry{}; }

std::optional<TVuvWebBrowserLogEntry> ParseConsoleAPICalled(const String& AJSON) {
  TVuvWebBrowserLogEntry entry;
  InitLogEntry(entry);
  // Owns the whole tree; the member pointers taken below are valid only while it lives.
  const std::unique_ptr<TJSONValue> parsed = TJSONObject::ParseJSONValue(AJSON);
  if (parsed) {
    if (const TJSONValue* type = Member(parsed.get(), u"type")) {
      entry.Level = LevelOf(MemberText(type), {{u"log", lslVerbose},
                                               {u"debug", lslVerbose},
                                               {u"info", lslInfo},
                                               {u"warning", lslWarning},
                                               {u"error", lslError}});
    }
    if (const auto* args = dynamic_cast<const TJSONArray*>(Member(parsed.get(), u"args"))) {
      for (int i = 0; i < args->Count(); ++i) {
        // For the arguments {"type":"object"}, {"value":"a"}, {"value":"b"} the first is passed
        // over and the text becomes "a". A value of JSON null also ends the search, with an empty
        // text.
        if (const TJSONValue* value = Member(args->Items(i), u"value")) {
          entry.Text = MemberText(value);
          break;
        }
      }
    }
  }
  if (entry.Level == lslUnknown) return std::nullopt;
  return entry;
}

TVuvWebBrowserLogEntry ParseLogEntryAdded(const String& AJSON) {
  TVuvWebBrowserLogEntry entry;
  InitLogEntry(entry);
  const std::unique_ptr<TJSONValue> parsed = TJSONObject::ParseJSONValue(AJSON);
  if (const TJSONValue* logged = Member(parsed.get(), u"entry")) {
    if (const TJSONValue* level = Member(logged, u"level")) {
      // This event names its lowest level "verbose", where the console call has "log" and "debug",
      // hence the separate table.
      entry.Level = LevelOf(MemberText(level), {{u"verbose", lslVerbose},
                                                {u"info", lslInfo},
                                                {u"warning", lslWarning},
                                                {u"error", lslError}});
    }
    if (const TJSONValue* text = Member(logged, u"text")) entry.Text = MemberText(text);
    if (const TJSONValue* url = Member(logged, u"url")) entry.Url = MemberText(url);
  }
  return entry;
}
