// The page's context menu on a display: a person's right click through the
// X server opens the engine's menu as a window of its own with the default
// items' labels; picking "Reload" with the keys reloads the page, Escape
// closes the menu, and no menu of the browser's own ever comes up; picking
// "Print" opens the system's print dialog for the page.

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/engine_view_fixture.h"
#include <gtk/gtk.h>
// Last: Xlib's macros would spoil the names above.
#include "tests/display/x_windows.h"
#include "tests/display/dialog_closer.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Menus are shown in windows the window manager leaves alone.
std::vector<Window> MenuWindows(Display* display) {
  std::vector<Window> found;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.override_redirect && attributes.width > 20 && attributes.height > 20) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

// A person at the display, on a connection of their own: the test's thread
// runs the menu's loop meanwhile. Right-clicks at the point, waits for a menu
// window, then presses the keys; the most menu windows seen at once.
std::future<int> RightClickThenPress(POINT at, std::vector<KeySym> keys) {
  return std::async(std::launch::async, [at, keys] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    const int before = static_cast<int>(MenuWindows(display).size());
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int most = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const int now = static_cast<int>(MenuWindows(display).size()) - before;
      most = std::max(most, now);
      if (now > 0) break;
      std::this_thread::sleep_for(50ms);
    }
    // Anything else that would come up comes meanwhile.
    std::this_thread::sleep_for(500ms);
    most = std::max(most, static_cast<int>(MenuWindows(display).size()) - before);
    for (const KeySym key : keys) {
      const KeyCode code = XKeysymToKeycode(display, key);
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      XFlush(display);
      std::this_thread::sleep_for(100ms);
    }
    XCloseDisplay(display);
    return most;
  });
}

// The labels of the items of the menu now shown, read from the menu itself.
void CollectLabels(GtkWidget* widget, std::vector<std::string>* labels) {
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text) labels->push_back(text);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) CollectLabels(GTK_WIDGET(child->data), labels);
    g_list_free(children);
  }
}

// Looks while the menu's own loop runs: once a menu is up, its labels.
guint WatchMenuLabels(std::vector<std::string>* labels) {
  return g_timeout_add(
      50,
      +[](gpointer data) -> gboolean {
        auto* seen = static_cast<std::vector<std::string>*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window; window = window->next) {
          GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
          if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) && seen->empty()) {
            CollectLabels(child, seen);
          }
        }
        g_list_free(windows);
        return seen->empty() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      labels);
}

class ContextMenuOnADisplay : public EngineView {
 protected:
  // Shows a page titled `title` that counts its loads, once it has painted.
  void ShowPage(const std::string& title) {
    site_.Page("/page.html",
               "<title>" + title + "</title><body style=\"margin:0;height:100vh;background:#20a040\"><p>page</p>"
               "<script>window.loads = Number(sessionStorage.loads || 0) + 1; sessionStorage.loads = loads;</script>"
               "</body>");
    GdkWindow* top = ShownTopLevel(host_);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(WaitLong([top] { return XIsViewable(GDK_WINDOW_XID(top)); }));
    ASSERT_TRUE(Navigate(site_.Url("/page.html")));
    // Clicked once it shows: the browser drops input before a page's first paint.
    ASSERT_TRUE(WaitLong([&] { return Eval(u"performance.getEntriesByType('paint').length > 0") == "true"; }));
  }
};

TEST_F(ContextMenuOnADisplay, ARightClickShowsTheMenuWhoseItemsWork) {
  ShowPage("Page");
  if (HasFatalFailure()) return;
  int requests = 0;
  EventRegistrationToken token;
  ASSERT_EQ(webView_.As<ICoreWebView2_11>()->add_ContextMenuRequested(
                MakeHandler<ICoreWebView2ContextMenuRequestedEventHandler>(
                    [&](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*) { ++requests; })
                    .Get(),
                &token),
            S_OK);
  POINT at{200, 150};
  ClientToScreen(View(), &at);

  // Escape closes it, and nothing else happens.
  std::vector<std::string> labels;
  guint watch = WatchMenuLabels(&labels);
  std::future<int> shown = RightClickThenPress(at, {XK_Escape});
  ASSERT_TRUE(WaitLong([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
  g_source_remove(watch);
  EXPECT_EQ(shown.get(), 1) << "one menu window, and no other menu beside it";
  EXPECT_EQ(requests, 1);
  for (const char* label : {"Back", "Forward", "Reload", "Ctrl+R", "Save as", "Print"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label << " missing";
  }
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(WaitLong([&] { return MenuWindows(display).empty(); })) << "the menu stayed";
  XCloseDisplay(display);
  EXPECT_EQ(Eval(u"loads"), "1");

  // Reload is the first item that can be picked.
  shown = RightClickThenPress(at, {XK_Down, XK_Return});
  ASSERT_TRUE(WaitLong([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(shown.get(), 1);
  EXPECT_TRUE(WaitLong([&] { return Eval(u"window.loads") == "2"; })) << "the page was not reloaded";
  EXPECT_EQ(requests, 2);
}

// With a display the print dialog can show, so "Print" is enabled.
TEST_F(ContextMenuOnADisplay, PickingPrintOpensThePrintDialog) {
  ShowPage("Print me");
  if (HasFatalFailure()) return;
  POINT at{200, 150};
  ClientToScreen(View(), &at);
  const DialogCloser person("Print me", XK_Escape);
  // Reload, then Save as, then Print.
  std::future<int> shown = RightClickThenPress(at, {XK_Down, XK_Down, XK_Down, XK_Return});
  ASSERT_TRUE(WaitLong([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(shown.get(), 1);
  EXPECT_TRUE(WaitLong([&] { return person.gone(); })) << (person.seen() ? "the dialog stayed" : "no print dialog");
  EXPECT_EQ(Eval(u"loads"), "1");
}

}  // namespace
