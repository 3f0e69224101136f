// The developer tools on a display. Where the browser draws the page into a
// window of its own they open in another window of the browser's, a
// top-level window of the display titled by the browser; switched off in
// the page's settings neither the call nor their keys (F12, Control+Shift+I,
// pressed through the X server) open them, and an open window goes. Where
// the view paints frames there is no window to open them in.

#include <string>

#include <unistd.h>

#include "engine/loader/devtools_window.h"
#include "runtime/window/gtk_embedded_window.h"
#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"

namespace {

// The page counts the keys it gets.
constexpr char kPage[] =
    "<title>Page</title><body style=\"margin:0;background:#20a040\">"
    "<script>window.keys = []; addEventListener('keydown', e => keys.push(e.key));</script></body>";

class DevToolsSwitch : public EngineView {
 protected:
  void SetUp() override {
    EngineView::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    site_.Page("/page.html", kPage);
    GdkWindow* shown = ShownTopLevel(host_);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(WaitLong([shown] { return XIsViewable(GDK_WINDOW_XID(shown)); }));
    ASSERT_TRUE(Navigate(site_.Url("/page.html")));
    ASSERT_EQ(Await(u"performance.getEntriesByType('paint').length > 0", "true"), "true") << "the page never showed";
  }

  void Switch(bool on) {
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(settings->put_AreDevToolsEnabled(on ? TRUE : FALSE), S_OK);
  }

  // The browser's developer tools windows on the display: it titles them
  // after the page they inspect.
  static std::vector<Window> ToolsWindows() {
    return XClientWindowsWhere([](const std::string& title) { return title.starts_with("DevTools - "); });
  }

  // A click gives the view the keyboard (an open tools window may have it).
  // Where no window manager runs, the browser's window takes it for a
  // moment on the click (it would take the keys itself), which on a busy
  // machine may come after the view had it: typing waits until the keyboard
  // has stayed this program's for longer than the view leaves it to the
  // browser after a click.
  void FocusView() {
    POINT at{200, 150};
    ClientToScreen(View(), &at);
    XClickAt(at.x, at.y);
    const auto settled = runtime::gtk::EmbeddedWindow::kListOpening + std::chrono::milliseconds(500);
    auto oursSince = std::chrono::steady_clock::now();
    bool ours = false;
    ASSERT_TRUE(WaitLong([&] {
      const auto now = std::chrono::steady_clock::now();
      if (!KeyboardIsOurs()) {
        ours = false;
      } else if (!ours) {
        ours = true;
        oursSince = now;
      }
      return ours && now - oursSince >= settled;
    })) << "the view never kept the keyboard";
  }

  // Whether the window with the keyboard (or the nearest above it that
  // names its process) is this program's.
  static bool KeyboardIsOurs() {
    XErrorsIgnored ignored;
    Display* display = TestXDisplay();
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    while (window != 0 && window != PointerRoot && window != DefaultRootWindow(display)) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      const bool named = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                            &count, &after, &data) == Success &&
                         data && format == 32 && count == 1;
      const unsigned long pid = named ? *reinterpret_cast<unsigned long*>(data) : 0;
      if (data) XFree(data);
      if (named) return pid == static_cast<unsigned long>(getpid());
      window = static_cast<Window>(XParentOf(window));
    }
    return false;
  }

  // Presses the keys with the page focused, then a plain key: once the page
  // has that one, the engine has dealt with those before it.
  void PressThenWaitForThePage(const std::function<void()>& press) {
    FocusView();
    Eval(u"keys = []");
    press();
    keys_.Type("a");
    ASSERT_TRUE(WaitLong([&] { return Eval(u"keys.includes('a')") == "true"; }));
  }

  std::string Await(const std::u16string& script, const std::string& expected) {
    std::string seen;
    WaitLong([&] { return (seen = Eval(script)) == expected; });
    return seen;
  }

  XTypist keys_;
};

TEST_F(DevToolsSwitch, TheCallOpensThemInAWindowOfTheirOwnOnlyWhileSwitchedOn) {
  Switch(false);
  EXPECT_EQ(webView_->OpenDevToolsWindow(), engine::loader::kDevToolsDisabled);
  EXPECT_TRUE(ToolsWindows().empty());

  Switch(true);
  ASSERT_EQ(webView_->OpenDevToolsWindow(), S_OK);
  ASSERT_TRUE(WaitLong([] { return !ToolsWindows().empty(); })) << "no developer tools window opened";
  const std::vector<Window> shown = ToolsWindows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(XWindowTitle(shown[0]), "DevTools - " + site_.Url("/page.html").substr(std::string("http://").size()));
  // Undocked: a top-level window (the root's child, or a window manager's
  // frame's), not inside the page's window in the view.
  const Window root = DefaultRootWindow(TestXDisplay());
  EXPECT_TRUE(XParentOf(shown[0]) == root || XParentOf(XParentOf(shown[0])) == root);
  // A second call brings the same window forward.
  ASSERT_EQ(webView_->OpenDevToolsWindow(), S_OK);
  Eval(u"1");
  EXPECT_EQ(ToolsWindows().size(), 1u);

  Switch(false);
  EXPECT_TRUE(WaitLong([] { return ToolsWindows().empty(); })) << "switched off, the window stayed";
}

TEST_F(DevToolsSwitch, TheirKeysOpenThemOnlyWhileSwitchedOn) {
  Switch(false);
  PressThenWaitForThePage([this] {
    keys_.Tap(XK_F12);
    keys_.Tap(XK_I, {XK_Control_L, XK_Shift_L});
  });
  EXPECT_TRUE(ToolsWindows().empty());
  // Not passed on to the page either (the modifiers alone are).
  EXPECT_EQ(Eval(u"JSON.stringify(keys.filter(k => k != 'Control' && k != 'Shift'))"), R"("[\"a\"]")");

  Switch(true);
  PressThenWaitForThePage([this] { keys_.Tap(XK_F12); });
  EXPECT_TRUE(WaitLong([] { return !ToolsWindows().empty(); })) << "F12 opened no developer tools";
  Switch(false);
  ASSERT_TRUE(WaitLong([] { return ToolsWindows().empty(); }));

  Switch(true);
  PressThenWaitForThePage([this] { keys_.Tap(XK_I, {XK_Control_L, XK_Shift_L}); });
  EXPECT_TRUE(WaitLong([] { return !ToolsWindows().empty(); })) << "Control+Shift+I opened no developer tools";
}

TEST_F(EngineViewFrames, TheDeveloperToolsNeedTheBrowsersOwnWindows) {
  EXPECT_EQ(webView_->OpenDevToolsWindow(), engine::loader::kNoToolWindows);
}

}  // namespace
