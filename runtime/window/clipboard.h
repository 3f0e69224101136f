#pragma once
// The display's clipboard, shared with the other programs on it (the
// CLIPBOARD selection on X11). Without a display the process keeps one of
// its own. Call these on the thread that runs the display.

#include <functional>

#include "runtime/com/types.h"
#include "runtime/text/ustring.h"

// Puts text on the clipboard: this program owns it until another copies.
void SetClipboardText(const String& text);

// Asks for the clipboard's text; `done` runs later from the calling thread's
// message loop, with the text (empty when the clipboard holds none). The
// owner may be another program, which answers in its own time.
void RequestClipboardText(std::function<void(const String&)> done);
