// The system's print dialog on a display: ShowPrintUI opens GTK's print
// dialog for the page, titled with the page's title and modal to the view's
// window; a person closes it with Escape and the page goes on working.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

std::string TitleOf(Display* display, Window window) {
  std::string title;
  XTextProperty property{};
  if (XGetTextProperty(display, window, &property, XInternAtom(display, "_NET_WM_NAME", False)) && property.value) {
    title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
  }
  return title;
}

// A shown top-level window with that title (window managers put one frame
// around it), 0 when there is none.
Window FindTitled(Display* display, Window parent, const std::string& title, int depth) {
  Window root = 0;
  Window above = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (TitleOf(display, children[i]) == title) {
      found = children[i];
    } else if (depth > 1) {
      found = FindTitled(display, children[i], title, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// A person at the display, on a connection of their own (the test's thread
// is inside the dialog's modal loop): waits for the dialog, presses Escape
// until it is gone. True when it came and went.
std::future<bool> CloseDialogTitled(std::string title) {
  return std::async(std::launch::async, [title] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Window dialog = 0;
    while (dialog == 0 && std::chrono::steady_clock::now() < deadline) {
      dialog = FindTitled(display, DefaultRootWindow(display), title, 3);
      if (dialog == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool gone = false;
    while (dialog != 0 && !gone && std::chrono::steady_clock::now() < deadline) {
      // Focus first, as a person clicks into a window before typing.
      XSetInputFocus(display, dialog, RevertToParent, CurrentTime);
      const KeyCode code = XKeysymToKeycode(display, XK_Escape);
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      XSync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      gone = FindTitled(display, DefaultRootWindow(display), title, 3) == 0;
    }
    XCloseDisplay(display);
    return dialog != 0 && gone;
  });
}

class PrintDialogOnADisplay : public EngineView {};

TEST_F(PrintDialogOnADisplay, ShowPrintUIOpensTheSystemsDialogForThePage) {
  site_.Page("/page.html", "<title>Print me</title><p>page</p>");
  ASSERT_NE(ShownTopLevel(host_), nullptr);
  ASSERT_TRUE(Navigate(site_.Url("/page.html")));
  std::future<bool> closed = CloseDialogTitled("Print me");
  const auto view = webView_.As<ICoreWebView2_16>();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return closed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        std::chrono::seconds(40)));
  EXPECT_TRUE(closed.get());
  EXPECT_EQ(Eval(u"document.title"), "\"Print me\"");
}

}  // namespace
