// A page opening another on a display, with no host handling the request:
// the engine shows the new page in a top-level window of its own, titled
// with the page, which goes when a person closes it or when the page closes
// itself.

#include <string>
#include <vector>

#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_windows.h"

namespace {

template <class Fixture>
class OpenedPages : public Fixture {
 protected:
  // The page behind the link; it closes itself after `closeAfterMs` (never
  // when 0).
  void ServeOpener(int closeAfterMs) {
    std::string script;
    if (closeAfterMs > 0) script = "<script>setTimeout(() => window.close(), " + std::to_string(closeAfterMs) + ")</script>";
    this->site_.Page("/opened.html", "<title>Opened page</title><p>opened</p>" + script);
    this->site_.Page("/opener.html",
                     "<title>Opener</title><body style=\"margin:0\"><a href=\"/opened.html\" target=\"_blank\""
                     " style=\"display:block;width:400px;height:300px\">open</a></body>");
    ASSERT_NE(this->ShownTopLevel(this->host_), nullptr);
    ASSERT_TRUE(this->Navigate(this->site_.Url("/opener.html")));
  }

  // A person's click on the link; the new page's window once it shows.
  Window ClickAndFindWindow() {
    int requests = 0;
    EventRegistrationToken token;
    this->webView_->add_NewWindowRequested(
        MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
            [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) { ++requests; })
            .Get(),
        &token);
    this->ClickView(POINT{200, 150});
    std::vector<Window> found;
    WaitLong([&] {
      found = XWindowsTitled("Opened page");
      return !found.empty();
    });
    this->webView_->remove_NewWindowRequested(token);
    EXPECT_EQ(requests, 1);
    return found.empty() ? 0 : found.front();
  }
};
using BothWays = ::testing::Types<EngineView, EngineViewFrames>;
TYPED_TEST_SUITE(OpenedPages, BothWays);

TYPED_TEST(OpenedPages, ALinkToANewWindowOpensOneThatAPersonCanClose) {
  this->ServeOpener(0);
  const Window opened = this->ClickAndFindWindow();
  ASSERT_NE(opened, 0u) << "no window showed the opened page";
  const auto [width, height] = XSizeOf(opened);
  EXPECT_GT(width, 200);
  EXPECT_GT(height, 200);
  // The opener stays where it was.
  EXPECT_EQ(this->Eval(u"location.pathname"), "\"/opener.html\"");
  XAskToClose(opened);
  EXPECT_TRUE(WaitLong([&] { return XWindowsTitled("Opened page").empty(); })) << "the window stayed";
}

TYPED_TEST(OpenedPages, APageThatClosesItselfTakesItsWindowWithIt) {
  this->ServeOpener(1500);
  ASSERT_NE(this->ClickAndFindWindow(), 0u) << "no window showed the opened page";
  EXPECT_TRUE(WaitLong([&] { return XWindowsTitled("Opened page").empty(); })) << "the window stayed";
}

}  // namespace
