// The engine's task manager on a display: a window of its own that lists the
// page, whose button ends the page's renderer, which the page reports as
// ProcessFailed.

#include <string>

#include "tests/display/engine_view_fixture.h"
#include "tests/display/x_windows.h"

namespace {

using TaskManager = EngineView;

TEST_F(TaskManager, ListsThePageAndEndsItsRenderer) {
  site_.Page("/watched.html", "<title>Watched page</title><p>watched</p>");
  ASSERT_TRUE(Navigate(site_.Url("/watched.html")));
  auto view6 = webView_.As<ICoreWebView2_6>();
  ASSERT_TRUE(view6);
  COREWEBVIEW2_PROCESS_FAILED_KIND failed = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(-1);
  EventRegistrationToken token{};
  webView_->add_ProcessFailed(MakeHandler<ICoreWebView2ProcessFailedEventHandler>(
                                  [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                    args->get_ProcessFailedKind(&failed);
                                  })
                                  .Get(),
                              &token);

  ASSERT_EQ(view6->OpenTaskManagerWindow(), S_OK);
  std::vector<Window> windows;
  ASSERT_TRUE(WaitLong([&] { return !(windows = XWindowsTitled("Task manager")).empty(); }))
      << "no task manager window";
  // A second call brings the same window forward.
  EXPECT_EQ(view6->OpenTaskManagerWindow(), S_OK);

  // Its first button is the page's; a click into the list and Return press
  // it, as a person would.
  const XRectangle bounds = XScreenBoundsOf(windows.front());
  XTypist keys;
  EXPECT_TRUE(WaitLong([&] {
    XClickAt(bounds.x + 20, bounds.y + bounds.height - 20);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(1500));
    keys.Tap(XK_Return);
    PumpMessagesUntil([&] { return static_cast<int>(failed) != -1; }, std::chrono::seconds(2));
    return static_cast<int>(failed) != -1;
  })) << "the page's renderer did not end";
  EXPECT_EQ(failed, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  webView_->remove_ProcessFailed(token);
}

}  // namespace
