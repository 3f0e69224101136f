#pragma once
// What the GTK back end's files share. Everything here runs on the thread
// that opened the display.

#include <chrono>
#include <string>
#include <vector>

// Ahead of GTK: GLib's TRUE and FALSE macros would spoil our constants.
#include "runtime/window/window.h"

#include <gtk/gtk.h>

namespace runtime::gtk {

// The outermost ancestor of hwnd (hwnd itself for a top-level window).
inline HWND TopLevelOf(HWND hwnd) {
  for (HWND parent = GetParent(hwnd); parent != 0; parent = GetParent(hwnd)) hwnd = parent;
  return hwnd;
}

// gtk_input.cpp: display events to window messages. Mouse input arrives on
// the client area of the window under the pointer; keys, focus and the close
// button on the GtkWindow of its top-level window.
void ConnectClientInput(GtkWidget* area, HWND hwnd);
void ConnectTopLevelInput(GtkWidget* window, HWND hwnd);
// When our last input arrived if it can open a list (a button's press, a key
// without Control); long ago otherwise. An embedded program may take the
// keyboard after such input.
std::chrono::steady_clock::time_point LastListOpeningInput();
// The platform's virtual-key code for a key, 0 for keys it has none for.
UINT VirtualKeyForKeyval(guint keyval);

// gtk_dialogs.cpp: modal while shown; the thread's messages keep flowing.
int RunMessageBox(GtkWidget* ownerWindow, const String& text, const String& caption, UINT type);
int RunInputBox(GtkWidget* ownerWindow, const String& text, const String& caption, String* value);
UINT RunPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, GtkWidget* anchor);
// Runs a dialog modally, the thread's messages flowing meanwhile; its response.
gint RunModal(GtkWidget* dialog);
// gtk_print_dialog.cpp: true when the user printed.
bool RunPrintDialog(GtkWidget* ownerWindow, const String& title, const std::string& pdf);

}  // namespace runtime::gtk
