#pragma once
// A person who answers a dialog window by its title with a key. Included
// after the headers of the engine's types: glib's and Xlib's macros spoil them.

#include <string>
#include <utility>

#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"
// Last: Xlib's macros would spoil the names above.
#include <X11/extensions/XTest.h>

// A person at the display, seen from the display's own loop (which the
// dialog's modal loop runs too): once a window of that title shows, the key
// is pressed in it until it has gone.
class DialogCloser {
 public:
  DialogCloser(std::string title, KeySym key) : title_(std::move(title)), key_(key) {
    source_ = g_timeout_add(50, &DialogCloser::Look, this);
  }
  ~DialogCloser() {
    if (source_ != 0) g_source_remove(source_);
  }
  DialogCloser(const DialogCloser&) = delete;
  DialogCloser& operator=(const DialogCloser&) = delete;

  bool seen() const { return seen_; }
  bool gone() const { return gone_; }

 private:
  static gboolean Look(gpointer data) {
    auto* self = static_cast<DialogCloser*>(data);
    const auto windows = XWindowsTitled(self->title_);
    if (windows.empty()) {
      if (!self->seen_) return G_SOURCE_CONTINUE;
      self->gone_ = true;
      self->source_ = 0;
      return G_SOURCE_REMOVE;
    }
    self->seen_ = true;
    Display* display = InputXDisplay();
    XSetInputFocus(display, windows.back(), RevertToParent, CurrentTime);
    // Pressed again until it works: the dialog may still be finding its
    // printers.
    const KeyCode code = XKeysymToKeycode(display, self->key_);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return G_SOURCE_CONTINUE;
  }

  std::string title_;
  KeySym key_;
  guint source_ = 0;
  bool seen_ = false;
  bool gone_ = false;
};
