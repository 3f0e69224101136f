// The engine's view on a display: the page painted into the view's window
// inside the host window (drawn by the browser into a window of its own
// embedded there, or as frames), following visibility; input and the
// pointer's shape through the display (typing and the rest of a person's
// input: engine_view_input_test.cpp).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/window/native_windows.h"
#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_windows.h"

namespace {

// The same on both ways of showing the page: its own window embedded in the
// view's, and frames painted into the view's.
template <class Fixture>
class ShownBothWays : public Fixture {};
using BothWays = ::testing::Types<EngineView, EngineViewFrames>;
TYPED_TEST_SUITE(ShownBothWays, BothWays);

TYPED_TEST(ShownBothWays, ThePageIsPaintedIntoTheHostWindowAndFollowsVisibility) {
  GdkWindow* window = this->ShownTopLevel(this->host_);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(this->Navigate(this->site_.Url("/green.html")));
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 200, 150), 0x20a040); }))
      << std::hex << "the page's colour never showed; pixel is " << ColourAt(window, 200, 150);

  ASSERT_NE(this->View(), HWND{0});
  GtkWidget* view = runtime::GtkClientWidget(this->View());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(this->controller_->put_IsVisible(FALSE), S_OK);
  EXPECT_TRUE(WaitLong([&] { return !gtk_widget_get_visible(view); })) << "hiding left the view on screen";

  // Shown again, it shows what the page became meanwhile.
  ASSERT_EQ(this->Eval(u"document.body.style.background = '#c03020'"), "\"#c03020\"");
  ASSERT_EQ(this->controller_->put_IsVisible(TRUE), S_OK);
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 200, 150), 0xc03020); }))
      << std::hex << "pixel is " << ColourAt(window, 200, 150);
}

// Full screen is the host's to give: the page entering it on a person's
// click is reported, and stays where it was, at the view's size.
TYPED_TEST(ShownBothWays, APageGoingFullScreenIsReportedAndKeepsItsPlace) {
  GdkWindow* window = this->ShownTopLevel(this->host_);
  ASSERT_NE(window, nullptr);
  this->site_.Page("/full.html",
                   "<body style=\"margin:0;background:#3060c0\">"
                   "<button id=\"go\" style=\"width:400px;height:300px;background:#3060c0;border:0\" "
                   "onclick=\"document.body.requestFullscreen()\"></button></body>");
  ASSERT_TRUE(this->Navigate(this->site_.Url("/full.html")));
  std::vector<bool> changes;
  EventRegistrationToken token;
  ASSERT_EQ(this->webView_->add_ContainsFullScreenElementChanged(
                MakeHandler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>([&](ICoreWebView2* sender,
                                                                                          IUnknown*) {
                  BOOL contains = FALSE;
                  sender->get_ContainsFullScreenElement(&contains);
                  changes.push_back(contains != FALSE);
                }).Get(),
                &token),
            S_OK);
  ASSERT_TRUE(WaitLong([&] { return Near(ColourAt(window, 200, 150), 0x3060c0); }));
  this->webView_->ExecuteScript(u"window.sizes = []; addEventListener('resize', () => "
                                u"window.sizes.push(window.innerWidth + 'x' + window.innerHeight))",
                                nullptr);
  const std::uint64_t own = GetEmbeddedNativeWindow(this->View());

  this->ClickView(POINT{200, 150});
  ASSERT_TRUE(WaitLong([&] { return changes.size() == 1; })) << "entering full screen was not reported";
  EXPECT_TRUE(changes[0]);
  EXPECT_EQ(this->Eval(u"document.fullscreenElement === document.body"), "true");
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(this->Eval(u"[window.innerWidth, window.innerHeight].join()"), "\"400,300\"");
  EXPECT_TRUE(Near(ColourAt(window, 200, 150), 0x3060c0)) << std::hex << ColourAt(window, 200, 150);
  if (own != 0) {
    const std::uint64_t view =
        GDK_WINDOW_XID(gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(this->View()))));
    EXPECT_TRUE(WaitLong([&] { return XParentOf(own) == view && XSizeOf(own) == std::make_pair(400, 300); }))
        << "the page's window left the view: " << XSizeOf(own).first << "x" << XSizeOf(own).second;
  }

  EXPECT_EQ(this->Eval(u"document.exitFullscreen(); 0"), "0");
  ASSERT_TRUE(WaitLong([&] { return changes.size() == 2; })) << "leaving full screen was not reported";
  EXPECT_FALSE(changes[1]);
  EXPECT_EQ(this->Eval(u"window.sizes.filter(size => size !== '400x300').join()"), "\"\"")
      << "sizes the page had: " << this->Eval(u"window.sizes.join()");
}

TEST_F(EngineView, ThePageHasAWindowOfItsOwnInTheViewMinimizedWhileTheViewIsHidden) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Navigate(site_.Url("/green.html")));
  const std::uint64_t own = GetEmbeddedNativeWindow(View());
  ASSERT_NE(own, 0u) << "the page has no window of its own in the view";
  GdkWindow* viewWindow = gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(View())));
  EXPECT_EQ(XParentOf(own), GDK_WINDOW_XID(viewWindow));
  EXPECT_TRUE(XIsMapped(own));
  // The whole view, without the browser's bars.
  EXPECT_EQ(Eval(u"[window.innerWidth, window.innerHeight].join()"), "\"400,300\"");

  webView_->ExecuteScript(u"window.ticks = 0; (function tick() { ++window.ticks; requestAnimationFrame(tick); })()",
                          nullptr);
  // Every size the page is given from here on, however briefly.
  webView_->ExecuteScript(u"window.sizes = []; addEventListener('resize', () => "
                          u"window.sizes.push(window.innerWidth + 'x' + window.innerHeight))",
                          nullptr);
  ASSERT_EQ(controller_->put_IsVisible(FALSE), S_OK);
  EXPECT_TRUE(WaitLong([&] { return !XIsMapped(own); })) << "the page's window stayed on the display";
  EXPECT_TRUE(WaitLong([&] { return Eval(u"document.visibilityState") == "\"hidden\""; }))
      << "the page still thinks it is seen";
  const std::string ticks = Eval(u"window.ticks");
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(Eval(u"window.ticks"), ticks) << "the hidden page still draws";

  webView_->ExecuteScript(u"document.body.style.background = '#c03020'", nullptr);
  ASSERT_EQ(controller_->put_IsVisible(TRUE), S_OK);
  EXPECT_TRUE(WaitLong([&] { return XIsMapped(own); }));
  EXPECT_TRUE(WaitLong([&] { return Eval(u"document.visibilityState") == "\"visible\""; }));
  EXPECT_TRUE(WaitLong([&] { return Eval(u"window.ticks") != ticks; })) << "the page shown again does not draw";
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 200, 150), 0xc03020); }))
      << std::hex << "pixel is " << ColourAt(window, 200, 150);
  EXPECT_EQ(Eval(u"[window.innerWidth, window.innerHeight].join()"), "\"400,300\"");
  // Hidden and shown, the page never had another size than the view's.
  EXPECT_EQ(Eval(u"window.sizes.filter(size => size !== '400x300').join()"), "\"\"")
      << "sizes the page had: " << Eval(u"window.sizes.join()");
}

// A window manager that answers the browser's first map late frames the
// page's window after the view took it in; the view takes it back.
TEST_F(EngineView, ThePagesWindowComesBackWhenAnotherClientMovesItOut) {
  ASSERT_NE(ShownTopLevel(host_), nullptr);
  ASSERT_TRUE(Navigate(site_.Url("/green.html")));
  const std::uint64_t own = GetEmbeddedNativeWindow(View());
  ASSERT_NE(own, 0u);
  const std::uint64_t view = GDK_WINDOW_XID(gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(View()))));
  ASSERT_EQ(XParentOf(own), view);

  Display* display = TestXDisplay();
  XReparentWindow(display, own, DefaultRootWindow(display), 0, 0);
  XFlush(display);
  EXPECT_TRUE(WaitLong([&] { return XParentOf(own) == view && XIsMapped(own); }))
      << "the page's window stayed where another client put it";
  // The browser may size its window anew once it is out; the view has the last word.
  EXPECT_TRUE(WaitLong([&] { return XSizeOf(own) == std::make_pair(400, 300); }))
      << XSizeOf(own).first << "x" << XSizeOf(own).second;
  EXPECT_EQ(Eval(u"[window.innerWidth, window.innerHeight].join()"), "\"400,300\"");
}

// The browser's own windows for them, that is: the host takes the requests
// here, so the engine opens no window of its own either (new_windows_test.cpp).
TEST_F(EngineView, PagesThePageOpensStayOutOfSight) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  EventRegistrationToken token;
  webView_->add_NewWindowRequested(MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
                                       [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                         args->put_Handled(TRUE);
                                       })
                                       .Get(),
                                   &token);
  site_.Page("/opens.html",
             "<body style=\"margin:0;background:#3060c0\">"
             "<button id=\"popup\" style=\"display:block;width:200px;height:100px\" "
             "onclick=\"window.open('/green.html', '', 'popup,width=300,height=200')\">popup</button>"
             "<a href=\"/green.html\" target=\"_blank\" style=\"display:block;width:200px;height:100px\">tab</a>"
             "</body>");
  ASSERT_TRUE(Navigate(site_.Url("/opens.html")));
  const auto browserWindowsOnScreen = [] {
    return XWindowsWhere([](const std::string& title) { return title.ends_with("Chromium"); }, true);
  };
  // A window of its own and a tab in the view's window.
  for (POINT at : {POINT{100, 50}, POINT{100, 150}}) {
    ClickView(at);
    PumpMessagesUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(WaitLong([&] { return browserWindowsOnScreen().empty(); }))
        << browserWindowsOnScreen().size() << " of the browser's windows on the screen";
    // The view still shows its page, over all of the view.
    EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 300, 250), 0x3060c0); }))
        << std::hex << ColourAt(window, 300, 250);
    const auto viewport = [&] { return Eval(u"[window.innerWidth, window.innerHeight].join()"); };
    EXPECT_TRUE(WaitLong([&] { return viewport() == "\"400,300\""; })) << viewport() << " after the click at " << at.y;
  }
}

TEST_F(EngineViewFrames, HidingTheViewStopsItsFramesAndShowingStartsThemAgain) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  // A page that changes on every animation frame: frames flow while shown.
  site_.Page("/animated.html",
             "<body><script>let n = 0; (function step() {"
             "document.body.style.background = n++ % 2 ? '#101010' : '#303030';"
             "requestAnimationFrame(step); })();</script></body>");
  ASSERT_TRUE(Navigate(site_.Url("/animated.html")));
  // Frames painted into the view, counted as the changes of one pixel of
  // the host window between the page's two colours.
  int frames = 0;
  const auto countFrames = [&](std::chrono::milliseconds period, int enough) {
    frames = 0;
    std::uint32_t last = ColourAt(window, 200, 150);
    const auto end = std::chrono::steady_clock::now() + period;
    while (frames < enough && std::chrono::steady_clock::now() < end) {
      PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(5));
      const std::uint32_t now = ColourAt(window, 200, 150);
      const bool animated = Near(now, 0x101010) || Near(now, 0x303030);
      if (animated && !Near(now, last)) ++frames;
      last = now;
    }
    return frames;
  };
  EXPECT_GE(countFrames(std::chrono::seconds(30), 5), 5) << "an animated page sends frames while shown";

  ASSERT_EQ(controller_->put_IsVisible(FALSE), S_OK);
  countFrames(std::chrono::milliseconds(500), 1000);  // those already on their way
  EXPECT_EQ(countFrames(std::chrono::milliseconds(1500), 1000), 0) << "frames still painted while the view is hidden";

  ASSERT_EQ(controller_->put_IsVisible(TRUE), S_OK);
  EXPECT_GE(countFrames(std::chrono::seconds(30), 5), 5) << "showing the view did not start its frames again";
}

TEST_F(EngineView, AClickReachesThePageAndGivesTheViewTheFocus) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  site_.Page("/button.html",
             "<body style=\"margin:0\"><button id=\"b\" style=\"width:400px;height:300px\" "
             "onclick=\"this.textContent = 'pressed ' + (++window.presses)\">press</button>"
             "<script>window.presses = 0</script></body>");
  ASSERT_TRUE(Navigate(site_.Url("/button.html")));
  int gotFocus = 0;
  EventRegistrationToken token;
  controller_->add_GotFocus(MakeHandler<ICoreWebView2FocusChangedEventHandler>(
                                [&](ICoreWebView2Controller*, IUnknown*) { ++gotFocus; })
                                .Get(),
                            &token);

  ClickView(POINT{200, 150});
  EXPECT_TRUE(WaitLong([&] { return Eval(u"document.getElementById('b').textContent") == "\"pressed 1\""; }))
      << "the button says " << Eval(u"document.getElementById('b').textContent");
  EXPECT_EQ(GetFocus(), View()) << "a click gives the view the keyboard focus";
  EXPECT_TRUE(PumpMessagesUntil([&] { return gotFocus == 1; }, std::chrono::seconds(5))) << "GotFocus came " << gotFocus << " times";
  controller_->remove_GotFocus(token);
}

TEST_F(EngineView, ThePointerTakesTheShapeThePageGivesIt) {
  ASSERT_NE(ShownTopLevel(host_), nullptr);
  site_.Page("/link.html",
             "<body style=\"margin:0\"><a href=\"/x\" style=\"display:block;width:400px;height:100px\">x</a>"
             "<div style=\"height:100px;cursor:wait\"></div></body>");
  ASSERT_TRUE(Navigate(site_.Url("/link.html")));
  GdkWindow* view = gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(View())));
  ASSERT_NE(view, nullptr);
  GdkDisplay* display = gdk_window_get_display(view);

  for (auto [y, shape] : {std::pair{50, "pointer"}, {150, "wait"}, {250, "default"}}) {
    SCOPED_TRACE(shape);
    POINT screen{200, y};
    ClientToScreen(View(), &screen);
    XMovePointer(screen.x, screen.y);
    ASSERT_TRUE(WaitLong([&] { return GetWindowCursor(View()) == shape; })) << GetWindowCursor(View());
    // The display caches its named cursors: the one shown is the one by that
    // name. The default arrow is no cursor of the view's own.
    GdkCursor* expected = std::string_view(shape) == "default" ? nullptr : gdk_cursor_new_from_name(display, shape);
    EXPECT_TRUE(WaitFor([&] { return gdk_window_get_cursor(view) == expected; }));
    if (expected) g_object_unref(expected);
  }
}

}  // namespace
