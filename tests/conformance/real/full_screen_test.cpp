// The page's Fullscreen API on the real engine: ContainsFullScreenElementChanged
// comes as the page enters and as it leaves full screen, whatever the page's
// own scripts do to the event or to the document, and the page keeps the
// view's size meanwhile.

#include <string>
#include <vector>

#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

// A page that hides the change from everything after its own listeners and
// lies about its full-screen element.
constexpr const char* kHidingPage = R"(<p>page</p><script>
  const stop = (event) => event.stopImmediatePropagation();
  window.addEventListener("fullscreenchange", stop, true);
  document.addEventListener("fullscreenchange", stop, true);
  Object.defineProperty(Document.prototype, "fullscreenElement", {get: () => null});
</script>)";

class FullScreen : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    engine_->Serve({"/hiding.html", "Hiding", kHidingPage, {}});
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/hiding.html")));
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_ContainsFullScreenElementChanged(
                  MakeHandler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>([this](ICoreWebView2* sender,
                                                                                                IUnknown*) {
                    BOOL contains = FALSE;
                    EXPECT_EQ(sender->get_ContainsFullScreenElement(&contains), S_OK);
                    changes_.push_back(contains != FALSE);
                  }).Get(),
                  &token),
              S_OK);
  }

  ::testing::AssertionResult WaitForChanges(std::size_t count) {
    if (PumpUntil([&] { return changes_.size() >= count; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changes_.size() << " changes, not " << count;
  }

  std::string Enter() {
    return Settle(webView_.Get(), "document.body.requestFullscreen().then(() => 'in')", true);
  }

  std::vector<bool> changes_;
};

TEST_F(FullScreen, EnteringAndLeavingAreReportedAndThePageKeepsItsSize) {
  BOOL contains = TRUE;
  ASSERT_EQ(webView_->get_ContainsFullScreenElement(&contains), S_OK);
  EXPECT_FALSE(contains);
  const std::string size = Evaluate(webView_.Get(), "innerWidth + 'x' + innerHeight");
  ASSERT_EQ(Enter(), "\"in\"");
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(changes_, std::vector<bool>({true}));
  EXPECT_EQ(Evaluate(webView_.Get(), "innerWidth + 'x' + innerHeight"), size);
  ASSERT_EQ(Settle(webView_.Get(), "document.exitFullscreen().then(() => 'out')"), "\"out\"");
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(changes_, std::vector<bool>({true, false}));
  ASSERT_EQ(webView_->get_ContainsFullScreenElement(&contains), S_OK);
  EXPECT_FALSE(contains);
}

TEST_F(FullScreen, APageThatGoesAwayLeavesFullScreen) {
  ASSERT_EQ(Enter(), "\"in\"");
  ASSERT_TRUE(WaitForChanges(1));
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(changes_, std::vector<bool>({true, false}));
  // The new page can go full screen in its turn.
  ASSERT_EQ(Enter(), "\"in\"");
  ASSERT_TRUE(WaitForChanges(3));
  EXPECT_EQ(changes_, std::vector<bool>({true, false, true}));
}

}  // namespace
}  // namespace conformance
