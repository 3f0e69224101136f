// The controller's zoom on the real engine: the page is laid out as a
// browser's zoom lays it out (a viewport that much narrower, drawn that much
// larger), and ZoomFactorChanged tells of each change, from the message loop.

#include <cmath>
#include <limits>
#include <string>

#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

class Zoom : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 800, 600}), S_OK);
    EventRegistrationToken token;
    ASSERT_EQ(controller_->add_ZoomFactorChanged(MakeHandler<ICoreWebView2ZoomFactorChangedEventHandler>(
                                                     [this](ICoreWebView2Controller*, IUnknown*) {
                                                       if (insideCalls_ > 0) ++eventsInsideCalls_;
                                                       ++changes_;
                                                     })
                                                     .Get(),
                                                 &token),
              S_OK);
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  }

  // The page's viewport and pixel ratio once they are `expected`, or as last seen.
  std::string Layout(const std::string& expected) {
    std::string seen;
    PumpUntil([&] {
      seen = Evaluate(webView_.Get(), "innerWidth + 'x' + innerHeight + '@' + devicePixelRatio");
      return seen == expected;
    });
    return seen;
  }

  double ZoomFactor() {
    double zoom = 0;
    EXPECT_EQ(controller_->get_ZoomFactor(&zoom), S_OK);
    return zoom;
  }

  int changes_ = 0;
};

TEST_F(Zoom, ThePageIsLaidOutLargerAndTheHostIsToldOnce) {
  EXPECT_EQ(ZoomFactor(), 1.0);
  EXPECT_EQ(Layout("\"800x600@1\""), "\"800x600@1\"");
  ASSERT_EQ(Call([&] { return controller_->put_ZoomFactor(2.0); }), S_OK);
  EXPECT_EQ(ZoomFactor(), 2.0);
  EXPECT_EQ(Layout("\"400x300@2\""), "\"400x300@2\"");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(eventsInsideCalls_, 0);

  // The same value again changes nothing; a new size keeps the zoom.
  ASSERT_EQ(controller_->put_ZoomFactor(2.0), S_OK);
  ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 600, 500}), S_OK);
  EXPECT_EQ(Layout("\"300x250@2\""), "\"300x250@2\"");
  EXPECT_EQ(changes_, 1);

  ASSERT_EQ(controller_->put_ZoomFactor(0.5), S_OK);
  EXPECT_EQ(Layout("\"1200x1000@0.5\""), "\"1200x1000@0.5\"");
  EXPECT_EQ(changes_, 2);
}

TEST_F(Zoom, ValuesBeyondTheRangeAreKeptWithinItAndNonsenseIsRefused) {
  struct Case {
    double put;
    HRESULT result;
    double zoom;
  };
  const Case cases[] = {
      {10.0, S_OK, 5.0},
      {0.01, S_OK, 0.25},
      {0.0, E_INVALIDARG, 0.25},
      {-1.0, E_INVALIDARG, 0.25},
      {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG, 0.25},
      {std::numeric_limits<double>::infinity(), E_INVALIDARG, 0.25},
      {1.0, S_OK, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.put);
    EXPECT_EQ(controller_->put_ZoomFactor(c.put), c.result);
    EXPECT_EQ(ZoomFactor(), c.zoom);
  }
  EXPECT_EQ(Layout("\"800x600@1\""), "\"800x600@1\"");
  EXPECT_EQ(changes_, 3);
}

}  // namespace
}  // namespace conformance
