/*
 * Puts a web view on the engine under test, turns its events into entries of events_, and gives
 * the cases helpers that wait on and search that list. SetUp serves the pages, creates the
 * controller and then subscribes the handlers. A case notes events_.size() before it acts and
 * passes it to the helpers as the place to search from. Events on a wrong thread or inside a
 * marked call are only counted as they arrive; TearDown turns the counts into failures once the
 * engine is gone.
 */
#include "tests/conformance/cases/engine_fixture.h"

#include <algorithm>

#include "runtime/text/ustring.h"

namespace conformance {

std::string Text(LPWSTR text) {
  if (!text) return {};
  std::string result = runtime::ToUtf8(text);
  // Freed only after the conversion has copied the characters; the caller's pointer is dead from
  // here on.
  CoTaskMemFree(text);
  return result;
}

namespace {

std::string Completion(ICoreWebView2NavigationCompletedEventArgs* args) {
  // The getters' results are not checked, so these defaults matter: values left unwritten read as
  // a failure with unknown status.
  BOOL success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_IsSuccess(&success);
  args->get_WebErrorStatus(&status);
  return success ? "ok" : "failed:" + std::to_string(static_cast<int>(status));
}

std::string UriOf(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  return Text(uri);
}

}  // namespace

void EngineConformance::SetUp() {
  thread_ = GetCurrentThreadId();
  MSG msg;
  PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);  // this thread's queue
  engine_ = MakeEngineUnderTest();
  engine_->Serve({"/a.html", "A", "<a id=\"link\" href=\"/b.html\">to b</a>", {}});
  // /b.html shows /c.html in a frame, which is what gives the frame handlers something to record.
  engine_->Serve({"/b.html", "B", "<p>b</p>", {"/c.html"}});
  engine_->Serve({"/c.html", "C", "<p>c</p>", {}});
  engine_->Serve({"/untitled.html", "", "<p>no title</p>", {}});
  controller_ = engine_->CreateController();
  // A fatal assertion leaves SetUp at once and the test body is skipped, but TearDown still runs,
  // so it must cope with a null controller.
  ASSERT_TRUE(controller_) << "no controller";
  ASSERT_EQ(controller_->get_CoreWebView2(webView_.ReleaseAndGetAddressOf()), S_OK);

  // Each handler keeps its own copy of this lambda, but all copies write to the one fixture
  // through this.
  auto record = [this](std::string name, std::string detail) {
    if (GetCurrentThreadId() != thread_) ++eventsOnOtherThreads_;
    // Nonzero only while Call is running its function, so engine calls made without Call are not
    // covered by this check.
    if (insideCalls_ > 0) ++eventsInsideCalls_;
    events_.push_back({std::move(name), std::move(detail)});
  };
  // Overwritten by each subscription: no handler is removed singly, they last until the view is
  // closed.
  EventRegistrationToken token;
  webView_->add_NavigationStarting(
      MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
          [this, record](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            const std::string uri = UriOf(args);
            // Recorded before the cancel decision, so a cancelled navigation still shows its start
            // in events_. The match below is on the whole address text, exactly as the engine
            // reports it.
            record("NavigationStarting", uri);
            if (std::find(cancelAddresses_.begin(), cancelAddresses_.end(), uri) != cancelAddresses_.end()) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  webView_->add_FrameNavigationStarting(
      MakeHandler<ICoreWebView2FrameNavigationStartingEventHandler>(
          [this, record](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            const std::string uri = UriOf(args);
            record("FrameNavigationStarting", uri);
            if (std::find(cancelFrameAddresses_.begin(), cancelFrameAddresses_.end(), uri) !=
                cancelFrameAddresses_.end()) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  webView_->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                        [record](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                          record("NavigationCompleted", Completion(args));
                                          return S_OK;
                                        })
                                        .Get(),
                                    &token);
  webView_->add_FrameNavigationCompleted(
      MakeHandler<ICoreWebView2FrameNavigationCompletedEventHandler>(
          [record](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            record("FrameNavigationCompleted", Completion(args));
            return S_OK;
          })
          .Get(),
      &token);
  webView_->add_SourceChanged(MakeHandler<ICoreWebView2SourceChangedEventHandler>(
                                  [this, record](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) {
                                    // Read while the event is being handled, so the detail is the
                                    // address at that moment and not the one at the end of the
                                    // navigation.
                                    record("SourceChanged", Source());
                                    return S_OK;
                                  })
                                  .Get(),
                              &token);
  webView_->add_ContentLoading(MakeHandler<ICoreWebView2ContentLoadingEventHandler>(
                                   [record](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                     record("ContentLoading", {});
                                     return S_OK;
                                   })
                                   .Get(),
                               &token);
  webView_->add_HistoryChanged(MakeHandler<ICoreWebView2HistoryChangedEventHandler>([record](ICoreWebView2*, IUnknown*) {
                                 record("HistoryChanged", {});
                                 return S_OK;
                               }).Get(),
                               &token);
  webView_->add_DocumentTitleChanged(
      MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>([this, record](ICoreWebView2*, IUnknown*) {
        record("DocumentTitleChanged", Title());
        return S_OK;
      }).Get(),
      &token);
  // DOMContentLoaded is declared on ICoreWebView2_2, not on the first interface, hence the query.
  ComPtr<ICoreWebView2_2> webView2 = webView_.As<ICoreWebView2_2>();
  ASSERT_TRUE(webView2) << "no second version";
  webView2->add_DOMContentLoaded(MakeHandler<ICoreWebView2DOMContentLoadedEventHandler>(
                                     [record](ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs*) {
                                       record("DOMContentLoaded", {});
                                       return S_OK;
                                     })
                                     .Get(),
                                 &token);
}

void EngineConformance::TearDown() {
  if (controller_) controller_->Close();
  webView_.Reset();
  controller_.Reset();
  // The condition never holds, so the pump ends by its zero timeout. It runs while engine_ still
  // exists, after the view and controller have been let go.
  PumpUntil([] { return false; }, std::chrono::milliseconds(0));
  engine_.reset();
  // Checked last, so that events raised during the shutdown above count as well.
  EXPECT_EQ(eventsInsideCalls_, 0) << "an event was raised inside an engine call";
  EXPECT_EQ(eventsOnOtherThreads_, 0) << "an event was raised on another thread";
}

::testing::AssertionResult EngineConformance::WaitForCompleted(std::size_t before) {
  // An event already recorded at or after before satisfies this at once, so before must be taken
  // ahead of the action that causes the navigation. Success means only that the navigation ended;
  // its detail may still say failed.
  if (PumpUntil([&] { return IndexOf("NavigationCompleted", before) >= 0; })) return ::testing::AssertionSuccess();
  std::string seen;
  for (const auto& name : Names(before)) seen += name + " ";
  return ::testing::AssertionFailure() << "no NavigationCompleted; events: " << seen;
}

::testing::AssertionResult EngineConformance::NavigateAndWait(const std::string& url) {
  // Taken before Navigate, so that even an event raised inside the call falls within the searched
  // range.
  const std::size_t before = events_.size();
  const std::u16string address = runtime::FromUtf8(url);
  const HRESULT hr = Call([&] { return webView_->Navigate(address.c_str()); });
  if (hr != S_OK) return ::testing::AssertionFailure() << "Navigate failed: " << std::hex << hr;
  return WaitForCompleted(before);
}

std::string EngineConformance::Source() {
  LPWSTR text = nullptr;
  webView_->get_Source(&text);
  return Text(text);
}

std::string EngineConformance::Title() {
  LPWSTR text = nullptr;
  webView_->get_DocumentTitle(&text);
  return Text(text);
}

// The result is a position in the whole of events_, not relative to from, so it can index events_
// directly. A from at or past the end gives -1.
int EngineConformance::IndexOf(const std::string& name, std::size_t from) const {
  for (std::size_t i = from; i < events_.size(); ++i) {
    if (events_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> EngineConformance::Names(std::size_t from) const {
  std::vector<std::string> names;
  // An entry reads like NavigationCompleted(ok); events without a detail end in empty parentheses.
  for (std::size_t i = from; i < events_.size(); ++i) names.push_back(events_[i].name + "(" + events_[i].detail + ")");
  return names;
}

}  // namespace conformance
