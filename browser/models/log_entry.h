#pragma once
// One console message of the page, as the console capture reports it.

#include <cstdint>

#include "runtime/text/ustring.h"
#include "vcl/system/datetime.h"

enum class TVuvWebBrowserLogSeverityLevel : int { lslUnknown, lslVerbose, lslInfo, lslWarning, lslError };
using enum TVuvWebBrowserLogSeverityLevel;

struct TVuvWebBrowserLogEntry {
  TVuvWebBrowserLogSeverityLevel Level = lslUnknown;
  String Text;
  // Filled only from "Log.entryAdded".
  String Url;
  // The capture never learns the line or the time; they keep these values.
  std::int32_t LineNumber = -1;
  TDateTime TimeStamp = 0;
};
