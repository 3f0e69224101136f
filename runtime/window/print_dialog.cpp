/*
 * Hands print requests to the window back end in use, first refusing an owner that is neither 0
 * nor an existing window.
 */
#include "runtime/window/print_dialog.h"

#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"

namespace runtime {

bool PrintDialogAvailable() { return CurrentWindowBackend().CanShowPrintDialog(); }

bool ShowPrintDialog(HWND owner, const String& title, const std::string& pdf) {
  if (owner != 0 && !IsWindow(owner)) return false;
  return CurrentWindowBackend().ShowPrintDialog(owner, title, pdf);
}

}  // namespace runtime
