// Navigation as every engine must raise it: the order of its events, cancel,
// string content, history, titles, child frames and failures.

#include "tests/conformance/cases/engine_fixture.h"
#include "runtime/text/ustring.h"

namespace conformance {
namespace {

// The comparisons form a chain in which a missing event, at -1, also fails: if SourceChanged never
// came, starting < source is false because starting is at least 0.
TEST_F(EngineConformance, ANavigationRaisesItsEventsInOrder) {
  const std::size_t before = events_.size();
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  const int starting = IndexOf("NavigationStarting", before);
  const int source = IndexOf("SourceChanged", before);
  const int loading = IndexOf("ContentLoading", before);
  const int history = IndexOf("HistoryChanged", before);
  const int ready = IndexOf("DOMContentLoaded", before);
  const int completed = IndexOf("NavigationCompleted", before);
  const int title = IndexOf("DocumentTitleChanged", before);
  std::string seen;
  for (const auto& name : Names(before)) seen += name + " ";
  // Fatal, because the next line uses starting as an index.
  ASSERT_GE(starting, 0) << seen;
  EXPECT_EQ(events_[starting].detail, engine_->Url("/a.html"));
  EXPECT_LT(starting, source) << seen;
  EXPECT_LT(source, loading) << seen;
  EXPECT_LT(loading, history) << seen;
  EXPECT_LT(history, ready) << seen;
  EXPECT_LT(ready, completed) << seen;
  // The title's place is fixed only against completion. It needs its own presence check, since -1
  // would pass the comparison below.
  EXPECT_GE(title, 0) << seen;
  EXPECT_LT(title, completed) << seen;
  EXPECT_EQ(events_[completed].detail, "ok");
  EXPECT_EQ(Source(), engine_->Url("/a.html"));
  EXPECT_EQ(Title(), "A");
}

// Cancelling NavigationStarting stops the navigation, whoever started it.
TEST_F(EngineConformance, CancelStopsTheNavigation) {
  enum class How { kHost, kLink, kString };
  struct Case {
    const char* name;
    How how;
  };
  for (const Case& c : {Case{"host navigation", How::kHost}, Case{"link click in the page", How::kLink},
                        Case{"string content", How::kString}}) {
    SCOPED_TRACE(c.name);
    // Each round starts from /a.html, so the final Source() check has a known page to find still
    // in place.
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
    // String content has no address of its own and announces itself as about:blank, so that is the
    // address to cancel.
    const std::string target = c.how == How::kString ? "about:blank" : engine_->Url("/b.html");
    // Set only after /a.html has loaded, just before the action that is to be stopped.
    cancelAddresses_ = {target};
    const std::size_t before = events_.size();
    if (c.how == How::kLink) {
      engine_->ClickLink(webView_.Get(), "/b.html");
    } else if (c.how == How::kString) {
      ASSERT_EQ(Call([&] { return webView_->NavigateToString(u"<p>never shown</p>"); }), S_OK);
    } else {
      const std::u16string address = runtime::FromUtf8(target);
      ASSERT_EQ(Call([&] { return webView_->Navigate(address.c_str()); }), S_OK);
    }
    // A cancelled navigation still ends with NavigationCompleted, so the ordinary wait works; the
    // detail tells the outcome.
    ASSERT_TRUE(WaitForCompleted(before));
    const int starting = IndexOf("NavigationStarting", before);
    ASSERT_GE(starting, 0);
    EXPECT_EQ(events_[starting].detail, target);
    EXPECT_EQ(events_[IndexOf("NavigationCompleted", before)].detail,
              "failed:" + std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    // No content may start loading, and the view must go on reporting the page it had.
    EXPECT_EQ(IndexOf("ContentLoading", before), -1);
    EXPECT_EQ(Source(), engine_->Url("/a.html"));
    cancelAddresses_.clear();
  }
}

TEST_F(EngineConformance, StringContentIsTheDocumentAtAboutBlank) {
  const std::size_t before = events_.size();
  // The e with acute accent is one UTF-16 unit here and comes back from Title() as the two UTF-8
  // bytes C3 A9.
  ASSERT_EQ(Call([&] { return webView_->NavigateToString(u"<title>Str\u00e9</title><p id=\"p\">x</p>"); }), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  const int starting = IndexOf("NavigationStarting", before);
  ASSERT_GE(starting, 0);
  EXPECT_EQ(events_[starting].detail, "about:blank");
  EXPECT_EQ(events_[IndexOf("NavigationCompleted", before)].detail, "ok");
  EXPECT_EQ(Source(), "about:blank");
  EXPECT_EQ(Title(), "Str\xC3\xA9");
}

// Navigation calls take effect in the order they were made: the last one wins.
TEST_F(EngineConformance, ALaterNavigationReplacesAnEarlierOne) {
  const std::size_t before = events_.size();
  const std::u16string address = runtime::FromUtf8(engine_->Url("/a.html"));
  ASSERT_EQ(Call([&] { return webView_->NavigateToString(u"<title>first</title>"); }), S_OK);
  ASSERT_EQ(Call([&] { return webView_->Navigate(address.c_str()); }), S_OK);
  // WaitForCompleted would not do here: it could stop at a completion belonging to the replaced
  // string content. The wait therefore asks for a completion as the latest event together with the
  // address of the second navigation.
  ASSERT_TRUE(PumpUntil([&] {
    return !events_.empty() && events_.back().name == "NavigationCompleted" && Source() == engine_->Url("/a.html");
  })) << ::testing::PrintToString(Names(before));
  EXPECT_EQ(events_.back().detail, "ok");
  EXPECT_EQ(Title(), "A");
}

TEST_F(EngineConformance, HistoryFollowsNavigations) {
  // Both start as TRUE, so a getter that writes nothing cannot pass the first check that expects
  // FALSE.
  BOOL back = TRUE, forward = TRUE;
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  webView_->get_CanGoBack(&back);
  EXPECT_FALSE(back) << "the first page has nothing behind it";
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/untitled.html")));
  webView_->get_CanGoBack(&back);
  webView_->get_CanGoForward(&forward);
  EXPECT_TRUE(back);
  EXPECT_FALSE(forward);

  // Taken afresh before each history step; with the old value the wait would be satisfied by the
  // completion of an earlier navigation.
  std::size_t before = events_.size();
  ASSERT_EQ(Call([&] { return webView_->GoBack(); }), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_EQ(Source(), engine_->Url("/a.html"));
  webView_->get_CanGoBack(&back);
  webView_->get_CanGoForward(&forward);
  // Back on the first of two pages, the flags are the reverse of what they were on the second.
  EXPECT_FALSE(back);
  EXPECT_TRUE(forward);

  before = events_.size();
  ASSERT_EQ(Call([&] { return webView_->GoForward(); }), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_EQ(Source(), engine_->Url("/untitled.html"));
}

TEST_F(EngineConformance, ADocumentWithoutATitleGoesByItsAddress) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  // Loading /a.html first leaves the title A behind, so a title that was not replaced would show
  // up here.
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/untitled.html")));
  EXPECT_EQ(Title(), engine_->Url("/untitled.html"));
}

TEST_F(EngineConformance, ChildFramesRaiseTheirOwnEvents) {
  const std::size_t before = events_.size();
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/b.html")));
  const int frameStarting = IndexOf("FrameNavigationStarting", before);
  ASSERT_GE(frameStarting, 0);
  EXPECT_EQ(events_[frameStarting].detail, engine_->Url("/c.html"));
  // The frame is found in the page's content, so its navigation can start only after the page's
  // own.
  EXPECT_GT(frameStarting, IndexOf("NavigationStarting", before));
  // Waited for separately, because the page's completion is not taken as proof that the frame has
  // completed.
  ASSERT_TRUE(PumpUntil([&] { return IndexOf("FrameNavigationCompleted", before) >= 0; }));
  EXPECT_EQ(events_[IndexOf("FrameNavigationCompleted", before)].detail, "ok");
  EXPECT_EQ(Title(), "B") << "a frame's title is not the page's";
}

TEST_F(EngineConformance, ARefusedConnectionFailsWithTheEnginesStatus) {
  const std::size_t before = events_.size();
  // Succeeds although the connection is refused, since the wait looks for the completion event and
  // not for its detail.
  ASSERT_TRUE(NavigateAndWait(engine_->RefusedUrl()));
  EXPECT_EQ(events_[IndexOf("NavigationStarting", before)].detail, engine_->RefusedUrl());
  EXPECT_EQ(events_[IndexOf("NavigationCompleted", before)].detail,
            "failed:" + std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT));
  // Unlike a cancelled navigation, a failed one moves the view to the address it tried.
  EXPECT_EQ(Source(), engine_->RefusedUrl());
}

}  // namespace
}  // namespace conformance
