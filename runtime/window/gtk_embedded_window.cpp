#include "runtime/window/gtk_embedded_window.h"

#include <algorithm>
#include <vector>

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace runtime::gtk {

namespace {

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Windows of other programs may go at any moment; the errors that follow are
// theirs, not ours.
class ErrorTrap {
 public:
  ErrorTrap() : display_(gdk_display_get_default()) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

std::string TitleOf(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
  if (XGetWindowProperty(display, window, utf8Name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// The process that says it owns a window; 0 when it does not say.
unsigned long PidOf(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count == 1) {
    pid = *reinterpret_cast<const unsigned long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

}  // namespace

bool IsX11Display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

namespace {

// A window manager puts each top-level window into a frame of its own: the
// window sought may lie a few levels below the root.
constexpr int kFrameDepth = 3;

std::uint64_t FindBelow(Display* display, Window parent, const std::string& prefix, int depth) {
  Window root = 0;
  Window above = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
  std::uint64_t found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (TitleOf(display, children[i]).starts_with(prefix)) found = children[i];
  }
  for (unsigned int i = 0; i < count && found == 0 && depth > 1; ++i) {
    found = FindBelow(display, children[i], prefix, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

std::uint64_t FindTopLevelByTitle(const std::string& prefix) {
  if (!IsX11Display() || prefix.empty()) return 0;
  Display* display = XDisplay();
  ErrorTrap trap;
  return FindBelow(display, DefaultRootWindow(display), prefix, kFrameDepth);
}

EmbeddedWindow::EmbeddedWindow(std::uint64_t id) : id_(id) {
  if (!IsX11Display()) return;
  Display* display = XDisplay();
  ErrorTrap trap;
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (XGetGeometry(display, id_, &root, &x, &y, &width, &height, &border, &depth)) {
    homeX_ = x;
    homeY_ = y;
  }
  // Told when the program moves or resizes its window, or takes the keyboard
  // focus, itself: we put things back.
  XSelectInput(display, id_, StructureNotifyMask | FocusChangeMask);
  // The program may shape its window anew; it must stay without input.
  int errorBase = 0;
  if (XShapeQueryExtension(display, &shapeEvents_, &errorBase)) XShapeSelectInput(display, id_, ShapeNotifyMask);
  // The program opens its lists and menus as windows of their own on the
  // root window: told when they come and go. Other parts of GTK listen on
  // the root window too, so its mask grows.
  ownerPid_ = PidOf(display, id_);
  const Window rootWindow = DefaultRootWindow(display);
  XWindowAttributes rootAttributes{};
  if (ownerPid_ != 0 && XGetWindowAttributes(display, rootWindow, &rootAttributes)) {
    XSelectInput(display, rootWindow, rootAttributes.your_event_mask | SubstructureNotifyMask);
  }
  gdk_window_add_filter(nullptr, &EmbeddedWindow::Filter, this);
}

EmbeddedWindow::~EmbeddedWindow() {
  CancelFocusHome();
  LetGo();
  gdk_window_remove_filter(nullptr, &EmbeddedWindow::Filter, this);
  if (IsX11Display()) {
    ErrorTrap trap;
    XSelectInput(XDisplay(), id_, NoEventMask);
  }
}

void EmbeddedWindow::Show(GtkWidget* area, bool visible) {
  if (!IsX11Display() || !gtk_widget_get_realized(area)) return;
  GdkWindow* own = gtk_layout_get_bin_window(GTK_LAYOUT(area));
  // A window of another program needs a window of the display to sit in.
  if (!gdk_window_ensure_native(own)) return;
  const int scale = gdk_window_get_scale_factor(own);
  width_ = std::max(1, gtk_widget_get_allocated_width(area) * scale);
  height_ = std::max(1, gtk_widget_get_allocated_height(area) * scale);
  Display* display = XDisplay();
  ErrorTrap trap;
  const std::uint64_t host = GDK_WINDOW_XID(own);
  focusHome_ = GDK_WINDOW_XID(gdk_window_get_toplevel(own));
  if (host != host_) {
    XUnmapWindow(display, id_);
    mapped_ = false;
    stateShown_ = false;  // in its new place it is shown or hidden afresh
    // Should we end first, the window goes back to the root rather than
    // with ours.
    XAddToSaveSet(display, id_);
    XReparentWindow(display, id_, host, 0, 0);
    // No input of its own: the pointer's events go through to our window.
    TakeNoInput();
    host_ = host;
  }
  if (visible != mapped_ || !stateShown_) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    if (visible) {
      XDeleteProperty(display, id_, state);
      XMapWindow(display, id_);
    } else {
      const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
      XChangeProperty(display, id_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&hidden),
                      1);
      XUnmapWindow(display, id_);
    }
    mapped_ = visible;
    stateShown_ = true;
  }
  Apply();
}

void EmbeddedWindow::TakeBack() {
  Display* display = XDisplay();
  ErrorTrap trap;
  XReparentWindow(display, id_, host_, 0, 0);
  TakeNoInput();
  if (mapped_) XMapWindow(display, id_);
  Apply();
}

namespace {

// Where the keyboard belongs in our program: a modal dialog of the home
// window while one is up, else the home window itself.
Window FocusTarget(std::uint64_t home) {
  Window target = home;
  GList* tops = gtk_window_list_toplevels();
  for (GList* each = tops; each; each = each->next) {
    GtkWindow* window = GTK_WINDOW(each->data);
    if (!gtk_window_get_modal(window) || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    GtkWindow* parent = gtk_window_get_transient_for(window);
    GdkWindow* parentWindow = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    if (parentWindow && GDK_WINDOW_XID(parentWindow) == home) target = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  }
  g_list_free(tops);
  return target;
}

}  // namespace

void EmbeddedWindow::KeepFocusHome() {
  CancelFocusHome();
  if (focusHome_ == 0) return;
  Display* display = XDisplay();
  ErrorTrap trap;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == static_cast<Window>(id_)) XSetInputFocus(display, FocusTarget(focusHome_), RevertToParent, CurrentTime);
}

bool EmbeddedWindow::HomeHasModalDialog() const { return focusHome_ != 0 && FocusTarget(focusHome_) != focusHome_; }

void EmbeddedWindow::KeepFocusHomeSoon() {
  CancelFocusHome();
  focusHomeTimer_ = g_timeout_add(
      kListOpening.count(),
      [](gpointer data) {
        auto* self = static_cast<EmbeddedWindow*>(data);
        self->focusHomeTimer_ = 0;
        if (self->popups_.empty()) self->KeepFocusHome();
        return G_SOURCE_REMOVE;
      },
      this);
}

void EmbeddedWindow::CancelFocusHome() {
  if (focusHomeTimer_ != 0) g_source_remove(focusHomeTimer_);
  focusHomeTimer_ = 0;
}

void EmbeddedWindow::TakeNoInput() {
  ErrorTrap trap;
  XShapeCombineRectangles(XDisplay(), id_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
}

void EmbeddedWindow::Apply() {
  ErrorTrap trap;
  XMoveResizeWindow(XDisplay(), id_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  XFlush(XDisplay());
}

void EmbeddedWindow::LetGo() {
  if (host_ == 0 || !IsX11Display()) return;
  Display* display = XDisplay();
  ErrorTrap trap;
  XUnmapWindow(display, id_);
  XReparentWindow(display, id_, DefaultRootWindow(display), homeX_, homeY_);
  XShapeCombineMask(display, id_, ShapeInput, 0, 0, None, ShapeSet);
  XRemoveFromSaveSet(display, id_);
  XFlush(display);
  host_ = 0;
  mapped_ = false;
}

GdkFilterReturn EmbeddedWindow::Filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<EmbeddedWindow*>(data);
  const XEvent* event = static_cast<const XEvent*>(xevent);
  // The keyboard stays with our window (or a dialog of ours), which passes
  // keys on. Where no window manager runs the program activates its window
  // itself as a click or a key opens one of its lists, and closes the list
  // should that window lose the focus: it keeps the focus a moment after
  // such input for a list to open, and while one is open.
  // Other takes (the program activates its window when the view zooms its
  // page, say) end at once, or keys typed meanwhile would miss the view.
  if (self->host_ != 0 && event->type == FocusIn && event->xfocus.window == static_cast<Window>(self->id_)) {
    // With one of our dialogs up the page waits for it: no list can open.
    const bool listMayOpen = std::chrono::steady_clock::now() - LastListOpeningInput() < kListOpening;
    if (self->HomeHasModalDialog() || (!listMayOpen && self->popups_.empty())) {
      self->KeepFocusHome();
    } else if (self->popups_.empty()) {
      self->KeepFocusHomeSoon();
    }
    return GDK_FILTER_CONTINUE;
  }
  if (self->host_ != 0 && event->type == MapNotify && event->xmap.event == DefaultRootWindow(event->xmap.display) &&
      event->xmap.override_redirect) {
    ErrorTrap trap;
    if (self->ownerPid_ != 0 && PidOf(XDisplay(), event->xmap.window) == self->ownerPid_) {
      self->popups_.push_back(event->xmap.window);
      self->CancelFocusHome();
    }
    return GDK_FILTER_CONTINUE;
  }
  if ((event->type == UnmapNotify || event->type == DestroyNotify) &&
      std::erase(self->popups_, event->type == UnmapNotify ? event->xunmap.window : event->xdestroywindow.window) > 0) {
    if (self->popups_.empty()) self->KeepFocusHome();
    return GDK_FILTER_CONTINUE;
  }
  if (self->host_ != 0 && self->shapeEvents_ != 0 && event->type == self->shapeEvents_ + ShapeNotify) {
    const auto* shape = reinterpret_cast<const XShapeEvent*>(event);
    // Our own empty shape comes back as an event too: only a shape with
    // room for input is put right.
    const bool roomForInput = !shape->shaped || (shape->width > 0 && shape->height > 0);
    if (shape->window == static_cast<Window>(self->id_) && shape->kind == ShapeInput && roomForInput) {
      self->TakeNoInput();
    }
    return GDK_FILTER_CONTINUE;
  }
  // A window manager slow to answer the program's first map may frame the
  // window after we took it in: it comes back to us, and the manager lets go
  // of a window taken out of its frame.
  if (self->host_ != 0 && event->type == ReparentNotify && event->xreparent.window == static_cast<Window>(self->id_) &&
      event->xreparent.parent != static_cast<Window>(self->host_)) {
    self->TakeBack();
    return GDK_FILTER_CONTINUE;
  }
  // A window manager that let the window go may unmap it on its way out:
  // shown, it stays shown.
  if (self->host_ != 0 && self->mapped_ && event->type == UnmapNotify &&
      event->xunmap.window == static_cast<Window>(self->id_)) {
    ErrorTrap trap;
    XMapWindow(XDisplay(), self->id_);
    return GDK_FILTER_CONTINUE;
  }
  if (self->host_ != 0 && event->type == ConfigureNotify && event->xconfigure.window == static_cast<Window>(self->id_)) {
    const XConfigureEvent& configure = event->xconfigure;
    if (configure.x != 0 || configure.y != 0 || configure.width != self->width_ || configure.height != self->height_) {
      self->Apply();
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace runtime::gtk
