#pragma once
// Other programs' windows on the test's X display, found by title the way a
// person finds them, and handled as a window manager would.

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

inline Display* TestXDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Another program's window may go at any moment: errors about windows that
// are gone are expected, not fatal.
class XErrorsIgnored {
 public:
  XErrorsIgnored() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
  ~XErrorsIgnored() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
  XErrorsIgnored(const XErrorsIgnored&) = delete;
  XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;
};

// An 8-bit text property of the window; empty when it has none, or one of
// another type than `type` (AnyPropertyType takes any). `remove` deletes it
// once read, as the receiver of a selection does.
inline std::string XTextPropertyOf(Display* display, Window window, Atom property, Atom type, bool remove = false) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, remove ? True : False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 8 && (type == AnyPropertyType || actual == type)) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
inline std::string XWindowTitle(Window window) {
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  std::string title = XTextPropertyOf(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                      XInternAtom(display, "UTF8_STRING", False));
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Mapped top-level windows (children of the root: no window manager runs)
// whose title passes `wanted`, in stacking order, bottom first; with
// `onScreen`, only those with a corner on the screen.
template <class Wanted>
std::vector<Window> XWindowsWhere(Wanted wanted, bool onScreen = false) {
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  XSync(display, False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (onScreen && (attributes.x + attributes.width <= 0 || attributes.y + attributes.height <= 0)) continue;
    if (wanted(XWindowTitle(children[i]))) found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// Mapped top-level windows whose title passes `wanted`, as above, and where
// a window manager runs, the clients in its frames (the root's children a
// window manager made hold the windows it was asked to show).
template <class Wanted>
std::vector<Window> XClientWindowsWhere(Wanted wanted) {
  std::vector<Window> found = XWindowsWhere(wanted);
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  for (Window frame : XWindowsWhere([](const std::string&) { return true; })) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count)) continue;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (wanted(XWindowTitle(children[i]))) found.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  return found;
}

inline std::vector<Window> XWindowsTitled(const std::string& title) {
  return XWindowsWhere([&](const std::string& each) { return each == title; });
}

// Asks the window to close, as a window manager's close button does.
inline void XAskToClose(Window window) {
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

inline void XResize(Window window, int width, int height) {
  XErrorsIgnored ignored;
  XResizeWindow(TestXDisplay(), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(TestXDisplay());
}

// Moves the display's pointer to a screen point, as a person's mouse does.
inline void XMovePointer(int x, int y) {
  Display* display = TestXDisplay();
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XFlush(display);
}

// The window's parent; 0 when it is gone.
inline std::uint64_t XParentOf(std::uint64_t window) {
  XErrorsIgnored ignored;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(TestXDisplay(), window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

// Whether the window is mapped (whatever its ancestors).
inline bool XIsMapped(std::uint64_t window) {
  XErrorsIgnored ignored;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(TestXDisplay(), window, &attributes) && attributes.map_state != IsUnmapped;
}

// Whether the window is on the screen: mapped with all its ancestors. A
// window manager frames and places a window before it maps the frame, so from
// then on the window stands where a person sees it.
inline bool XIsViewable(std::uint64_t window) {
  XErrorsIgnored ignored;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(TestXDisplay(), window, &attributes) && attributes.map_state == IsViewable;
}

// The window's size in display pixels; 0 x 0 when it is gone.
inline std::pair<int, int> XSizeOf(std::uint64_t window) {
  XErrorsIgnored ignored;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(TestXDisplay(), window, &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}


// The display's top-level windows on the screen that are not among `known`
// (a window opened meanwhile, such as a list a program pops up).
inline std::vector<Window> XWindowsOpenedSince(const std::vector<Window>& known) {
  std::vector<Window> opened;
  for (Window window : XWindowsWhere([](const std::string&) { return true; }, true)) {
    if (std::find(known.begin(), known.end(), window) == known.end()) opened.push_back(window);
  }
  return opened;
}

inline std::vector<Window> XWindowsOnScreen() {
  return XWindowsWhere([](const std::string&) { return true; }, true);
}

// Where a window lies on the screen.
inline XRectangle XScreenBoundsOf(Window window) {
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return XRectangle{};
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                    static_cast<unsigned short>(attributes.height)};
}

// Whether a window manager runs on the display (it names itself on the root).
inline bool XWindowManagerRuns() {
  XErrorsIgnored ignored;
  Display* display = TestXDisplay();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool named = XGetWindowProperty(display, DefaultRootWindow(display),
                                        XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                     data && count == 1;
  if (data) XFree(data);
  return named;
}
