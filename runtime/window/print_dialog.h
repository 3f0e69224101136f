#pragma once
// The system's print dialog for a document in PDF, where a display is there
// to show it: the user picks the printer and its settings, and the document
// goes to that printer.

#include <string>

#include "runtime/com/types.h"
#include "runtime/text/ustring.h"

namespace runtime {

// False without a display (or off the display's thread).
bool PrintDialogAvailable();
// Modal to `owner`'s window (0: to none) while it is up; the thread's
// messages keep flowing meanwhile. True when the user printed.
bool ShowPrintDialog(HWND owner, const String& title, const std::string& pdf);

}  // namespace runtime
