#pragma once
// A top-level window of another program shown as a client area's content, on
// an X11 display. We stand in for its window manager while it is ours: we
// place and size it, map and unmap it, and mark it hidden while unmapped as a
// window manager marks a minimized window, which is how the program learns
// that nobody sees it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/window/gtk_internal.h"

namespace runtime::gtk {

// Whether GTK's display is an X11 display.
bool IsX11Display();

// The first top-level window whose title starts with `prefix`; 0 when none.
std::uint64_t FindTopLevelByTitle(const std::string& prefix);

class EmbeddedWindow {
 public:
  // How long the program may take from the click to the list it opens, under
  // load too.
  static constexpr std::chrono::milliseconds kListOpening{1000};

  explicit EmbeddedWindow(std::uint64_t id);
  ~EmbeddedWindow();  // lets go
  EmbeddedWindow(const EmbeddedWindow&) = delete;
  EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;

  std::uint64_t Id() const { return id_; }
  // Puts the window into `area`'s own window, at the area's full size, shown
  // or hidden. The area must be realized.
  void Show(GtkWidget* area, bool visible);
  // Back to the root window, unmapped, where it was before: before the area's
  // own window goes, which would take the other program's window with it.
  void LetGo();

 private:
  static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  void Apply();
  // Into our window again, as it was, after another client moved it out.
  void TakeBack();
  // Our top-level window (or its modal dialog) takes the keyboard back where
  // the program's window has it: now, or once a list had time to open and
  // none did.
  void KeepFocusHome();
  void KeepFocusHomeSoon();
  bool HomeHasModalDialog() const;
  void CancelFocusHome();
  // An empty input shape: the pointer's events go through to our window.
  void TakeNoInput();

  const std::uint64_t id_;
  std::uint64_t host_ = 0;  // the window it sits in; 0 while let go
  int width_ = 1;           // display pixels
  int height_ = 1;
  bool mapped_ = false;
  bool stateShown_ = false;
  int shapeEvents_ = 0;  // the shape extension's first event number  // mapped_ and the hidden mark are the window's
  std::uint64_t focusHome_ = 0;  // our top-level window, which keeps the keyboard
  unsigned long ownerPid_ = 0;  // the program's process, by its window's word
  std::vector<std::uint64_t> popups_;  // the program's lists and menus now open
  guint focusHomeTimer_ = 0;
  int homeX_ = 0;  // where it stood on the root window
  int homeY_ = 0;
};

}  // namespace runtime::gtk
