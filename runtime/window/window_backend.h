#pragma once
// The seam between the window manager (window records, messages, focus) and a
// display. The headless back end keeps windows as records only; a GTK back end
// realizes each record as a native widget and turns display events into
// messages. Callers of window.h never see which one runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/window/window.h"

namespace runtime {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual const char* Name() const = 0;

  // Native side of the window operations; called by the window manager after
  // its record has changed.
  virtual void WindowCreated(HWND hwnd, const WindowCreateParams& params) = 0;
  virtual void WindowDestroyed(HWND hwnd) = 0;
  virtual void ParentChanged(HWND hwnd, HWND newParent) = 0;
  virtual void BoundsChanged(HWND hwnd, const RECT& bounds) = 0;
  virtual void VisibilityChanged(HWND hwnd, bool visible) = 0;
  virtual void FocusChanged(HWND hwnd) = 0;
  virtual void TextChanged(HWND hwnd, const String& text) = 0;
  virtual void Invalidated(HWND hwnd) = 0;
  // The pointer's shape over the window changed (a CSS cursor name); without
  // a display there is no pointer.
  virtual void CursorChanged(HWND /*hwnd*/, const std::string& /*name*/) {}

  // Screen position of a top-level window's client origin.
  virtual POINT ClientOriginOnScreen(HWND topLevel) = 0;
  // Of the display the window is on; hwnd 0: of the primary display.
  virtual UINT Dpi(HWND hwnd) = 0;

  // Waits until the wake-up descriptor is readable, a display event arrived or
  // the timeout (ms; negative: none) passed, and handles pending display events.
  virtual void Wait(int wakeFd, int timeoutMs) = 0;
  // Handles pending display events without waiting.
  virtual void ProcessPending() = 0;

  virtual int MessageBox(HWND owner, const String& text, const String& caption, UINT type) = 0;
  // A back end nobody can answer through cancels.
  virtual int InputBox(HWND /*owner*/, const String& /*text*/, const String& /*caption*/, String* /*value*/) {
    return IDCANCEL;
  }
  virtual UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner) = 0;
  // The system's print dialog for a PDF (print_dialog.h); none without a
  // display.
  virtual bool CanShowPrintDialog() { return false; }
  virtual bool ShowPrintDialog(HWND /*owner*/, const String& /*title*/, const std::string& /*pdf*/) { return false; }

  // Shows the pixels as the window's content from its client origin; see
  // pixels.h for the format. Without a display there is nothing to show.
  virtual void BlitPixels(HWND /*hwnd*/, const std::uint32_t* /*pixels*/, int /*width*/, int /*height*/,
                          int /*stride*/) {}

  // Other programs' windows as content (see native_windows.h); a display
  // that cannot take them in answers no.
  virtual bool CanEmbedNativeWindows() { return false; }
  virtual std::uint64_t FindNativeWindow(const std::string& /*titlePrefix*/) { return 0; }
  virtual bool EmbedNativeWindow(HWND /*hwnd*/, std::uint64_t /*nativeWindow*/) { return false; }
  virtual std::uint64_t EmbeddedNativeWindow(HWND /*hwnd*/) { return 0; }

  // The clipboard (see clipboard.h); `done` may run at once or later, on the
  // back end's thread. One that keeps none answers empty.
  virtual void SetClipboardText(const String& /*text*/) {}
  virtual void RequestClipboardText(std::function<void(const String&)> done) { done(String()); }
};

// The back end in use. Until one is installed the headless back end serves.
WindowBackend& CurrentWindowBackend();
// Installs a back end; only while no window exists. Returns the previous one.
// While windows exist it is refused and the given back end comes back untouched;
// null installs a fresh headless back end.
std::unique_ptr<WindowBackend> SetWindowBackend(std::unique_ptr<WindowBackend> backend);
std::unique_ptr<WindowBackend> CreateHeadlessWindowBackend();
// The GTK back end, or null when no display can be opened (gtk_backend.cpp).
std::unique_ptr<WindowBackend> CreateGtkWindowBackend();

// For back ends: the display (the user, the window manager) gave the window
// this size. The record follows and the window gets WM_SIZE as after
// MoveWindow, but the back end is not told again. Call it from the window's
// thread.
void UpdateSizeFromDisplay(HWND hwnd, int width, int height);

// Input for tests and automation: delivers a mouse or key message to hwnd as
// the display would (a button press also focuses the window; a right-button
// release is followed by WM_CONTEXTMENU with screen coordinates).
void InjectInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace runtime
