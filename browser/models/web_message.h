#pragma once
// A message that page script posted to the host.

#include "runtime/text/ustring.h"

struct TVuvWebBrowserWebMessageReceivedParams {
  // Address of the posting document, as the engine reports it.
  String Source;
  // The message as JSON text, exactly as the engine gives it.
  String WebMessageAsJSON;
};
