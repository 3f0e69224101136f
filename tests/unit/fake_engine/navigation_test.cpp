// Navigation as the fake plays it: the events, in the engine's order, each
// from its own task, and the page state and history they leave.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;
using testing::Take;

// Every web view event as one line: "Name" or "Name(values)".
class EventTrace {
 public:
  // Hooks one handler per event. Each lambda captures this trace by address, so the trace has to
  // stay where it is while the view can still raise events. The one token is overwritten by each
  // registration, as nothing here unregisters a handler.
  explicit EventTrace(WebView* webView) {
    EventRegistrationToken token;
    webView->add_NavigationStarting(
        MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              const std::string text = Take(uri);
              events.push_back("NavigationStarting(" + text + ")");
              // The start is recorded before it is canceled, so a canceled navigation still shows
              // its NavigationStarting line. With cancel left empty, no real address matches.
              if (text == cancel) args->put_Cancel(TRUE);
            })
            .Get(),
        &token);
    webView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                         [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                           events.push_back("NavigationCompleted" + Completion(args));
                                         })
                                         .Get(),
                                     &token);
    webView->add_SourceChanged(MakeHandler<ICoreWebView2SourceChangedEventHandler>(
                                   [this](ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs* args) {
                                     BOOL isNew = FALSE;
                                     args->get_IsNewDocument(&isNew);
                                     LPWSTR source = nullptr;
                                     // The address is read from the view and not from the
                                     // arguments, so this line also shows that the view already
                                     // reports the new source when the event arrives.
                                     sender->get_Source(&source);
                                     events.push_back("SourceChanged(" + Take(source) + (isNew ? ",new)" : ")"));
                                   })
                                   .Get(),
                               &token);
    webView->add_ContentLoading(MakeHandler<ICoreWebView2ContentLoadingEventHandler>(
                                    [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                      events.push_back("ContentLoading");
                                    })
                                    .Get(),
                                &token);
    webView->add_HistoryChanged(MakeHandler<ICoreWebView2HistoryChangedEventHandler>([this](ICoreWebView2*, IUnknown*) {
                                  events.push_back("HistoryChanged");
                                }).Get(),
                                &token);
    webView->add_FrameNavigationStarting(MakeHandler<ICoreWebView2FrameNavigationStartingEventHandler>(
                                             [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                               LPWSTR uri = nullptr;
                                               args->get_Uri(&uri);
                                               events.push_back("FrameNavigationStarting(" + Take(uri) + ")");
                                             })
                                             .Get(),
                                         &token);
    webView->add_FrameNavigationCompleted(MakeHandler<ICoreWebView2FrameNavigationCompletedEventHandler>(
                                              [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                                events.push_back("FrameNavigationCompleted" + Completion(args));
                                              })
                                              .Get(),
                                          &token);
    webView->add_DocumentTitleChanged(MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>(
                                          [this](ICoreWebView2* sender, IUnknown*) {
                                            LPWSTR title = nullptr;
                                            // Read back from the sender, so the trace holds the
                                            // title the view has at the moment of the event.
                                            sender->get_DocumentTitle(&title);
                                            events.push_back("DocumentTitleChanged(" + Take(title) + ")");
                                          })
                                          .Get(),
                                      &token);
    webView->add_DOMContentLoaded(MakeHandler<ICoreWebView2DOMContentLoadedEventHandler>(
                                      [this](ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs*) {
                                        events.push_back("DOMContentLoaded");
                                      })
                                      .Get(),
                                  &token);
  }

  // Looks at the last event only, and at its start, so the outcome does not matter:
  // "NavigationCompleted(failed,14)" counts as well. "FrameNavigationCompleted(...)" does not
  // match, because it begins with "Frame".
  bool Completed() const { return !events.empty() && events.back().starts_with("NavigationCompleted"); }

  std::vector<std::string> events;
  std::string cancel;  // NavigationStarting for this address is canceled

 private:
  // Both completion events share this suffix. The status is printed as its number, which is why
  // the expectations read "(ok,0)" or "(failed,13)".
  static std::string Completion(ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL ok = FALSE;
    COREWEBVIEW2_WEB_ERROR_STATUS status{};
    args->get_IsSuccess(&ok);
    args->get_WebErrorStatus(&status);
    return std::string(ok ? "(ok," : "(failed,") + std::to_string(status) + ")";
  }
};

// Gives each test its own engine, one view and a trace of that view's events. Tests either call
// Play for a navigation that ends in a completion, or pump by hand when no completion is expected.
class FakeEngineNavigation : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so tasks a test left queued still find the engine, the
  // view and the trace alive. It also fails a test whose loop cannot be drained.
  void TearDown() override { EXPECT_TRUE(PumpPending()); }

  // Navigates and runs the loop until that navigation completed.
  std::vector<std::string> Play(const std::function<HRESULT()>& start) {
    // Drops the events of earlier navigations, so the returned list starts with this one and an
    // old completion is not taken for the new one.
    trace.events.clear();
    EXPECT_EQ(start(), S_OK);
    // The call may only queue work; events come later from the loop. An event raised inside the
    // call would be seen here, before the first pump.
    EXPECT_TRUE(trace.events.empty()) << "no event inside the call";
    EXPECT_TRUE(PumpUntil([&] { return trace.Completed(); }));
    return trace.events;
  }

  std::string Source() {
    LPWSTR text = nullptr;
    EXPECT_EQ(webView->get_Source(&text), S_OK);
    return Take(text);
  }
  std::string Title() {
    LPWSTR text = nullptr;
    EXPECT_EQ(webView->get_DocumentTitle(&text), S_OK);
    return Take(text);
  }
  // Reads both flags as real bools, so that the pair compares directly with std::make_pair(true,
  // false).
  std::pair<bool, bool> BackForward() {
    BOOL back = FALSE, forward = FALSE;
    webView->get_CanGoBack(&back);
    webView->get_CanGoForward(&forward);
    return {back != FALSE, forward != FALSE};
  }

  // The members build on each other in this order: the controller comes from the engine, the view
  // from the controller, and the trace hooks the view. They are destroyed in reverse, so keep the
  // order when adding one.
  Engine engine;
  ComPtr<Controller> controller = engine.MakeController();
  ComPtr<WebView> webView = controller->webView;
  EventTrace trace{webView.Get()};
};

using Events = std::vector<std::string>;

TEST_F(FakeEngineNavigation, AServedPageLoadsWithItsFramesInOrder) {
  // The second frame address is never served. Its frame fails with 13, yet the page itself still
  // completes with "(ok,0)": a failing frame does not fail its parent.
  engine.ServePage("http://s/a", "Page A", {"http://s/f1", "http://s/missing"});
  engine.ServePage("http://s/f1", "Frame");
  // The whole list is compared, so an extra, absent or reordered event fails the test. Both frames
  // finish, one after the other, before the title, DOMContentLoaded and the page's own completion.
  EXPECT_EQ(Play([&] { return webView->Navigate(u"http://s/a"); }),
            (Events{"NavigationStarting(http://s/a)", "SourceChanged(http://s/a,new)", "ContentLoading",
                    "HistoryChanged", "FrameNavigationStarting(http://s/f1)", "FrameNavigationCompleted(ok,0)",
                    "FrameNavigationStarting(http://s/missing)", "FrameNavigationCompleted(failed,13)",
                    "DocumentTitleChanged(Page A)", "DOMContentLoaded", "NavigationCompleted(ok,0)"}));
  EXPECT_EQ(Source(), "http://s/a");
  EXPECT_EQ(Title(), "Page A");
}

TEST_F(FakeEngineNavigation, FailedLoadsEndWithTheirStatus) {
  engine.ServePage("http://s/a", "A");
  engine.RefuseAddress("http://127.0.0.1:1/");
  struct Case {
    const char16_t* uri;
    std::string address;
    std::string status;
  };
  // A refused address ends with 12, one that was neither served nor refused with 13.
  const Case cases[] = {{u"http://127.0.0.1:1/", "http://127.0.0.1:1/", "12"},
                        {u"http://nowhere/", "http://nowhere/", "13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // A failed load still changes the source, loads content and touches the history; only the
    // title and DOMContentLoaded events are absent.
    EXPECT_EQ(Play([&] { return webView->Navigate(c.uri); }),
              (Events{"NavigationStarting(" + c.address + ")", "SourceChanged(" + c.address + ",new)",
                      "ContentLoading", "HistoryChanged", "NavigationCompleted(failed," + c.status + ")"}));
    EXPECT_EQ(Source(), c.address);
  }
}

TEST_F(FakeEngineNavigation, ACanceledNavigationChangesNothing) {
  Play([&] { return webView->Navigate(u"http://a/"); });
  trace.cancel = "http://b/";
  // Canceling at the start leaves just the start and a completion with status 14. No SourceChanged
  // and no HistoryChanged come between, which fits the unchanged address below.
  EXPECT_EQ(Play([&] { return webView->Navigate(u"http://b/"); }),
            (Events{"NavigationStarting(http://b/)", "NavigationCompleted(failed,14)"}));
  EXPECT_EQ(Source(), "http://a/");
  EXPECT_EQ(BackForward(), std::make_pair(false, false));
}

TEST_F(FakeEngineNavigation, WithoutASiteEveryAddressLoadsTitledByItself) {
  // No page is served here, so the engine has no site to look the address up in; the load succeeds
  // and the address doubles as the title.
  EXPECT_EQ(Play([&] { return webView->Navigate(u"http://any/"); }).back(), "NavigationCompleted(ok,0)");
  EXPECT_EQ(Title(), "http://any/");
}

TEST_F(FakeEngineNavigation, MarkupShowsAsAboutBlankTitledByItsTitleElement) {
  struct Case {
    const char16_t* html;
    std::string title;
  };
  // The first case needs a tag match that ignores case, with blanks trimmed and runs of them
  // collapsed. The second has no title, so the address is used. The third must pass over "titles",
  // which only begins like the tag, and accept a title tag with an attribute.
  const Case cases[] = {{u"<html><head><TITLE>\n  Hello   there </title></head></html>", "Hello there"},
                        {u"<p>no title</p>", "about:blank"},
                        {u"<titles>x</titles><title id=t>Real</title>", "Real"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Play([&] { return webView->NavigateToString(c.html); });
    EXPECT_EQ(Source(), "about:blank");
    EXPECT_EQ(Title(), c.title);
  }
}

TEST_F(FakeEngineNavigation, OversizedMarkupIsRefusedAtOnce) {
  // The limit counts characters: 2 * 1024 * 1024 = 2097152 are accepted, one more is refused with
  // E_INVALIDARG.
  std::u16string html(2 * 1024 * 1024 + 1, u'x');
  EXPECT_EQ(webView->NavigateToString(html.c_str()), E_INVALIDARG);
  // Pumping shows that the refused call queued nothing for later either.
  PumpPending();
  EXPECT_TRUE(trace.events.empty());
  std::u16string fits(2 * 1024 * 1024, u'x');
  // This navigation is accepted and left pending; TearDown runs it.
  EXPECT_EQ(webView->NavigateToString(fits.c_str()), S_OK);
}

TEST_F(FakeEngineNavigation, HistoryMovesBackAndForwardAndDropsForwardEntries) {
  // Play cannot be used for this call: it waits for a completion, and with nothing behind none
  // comes.
  EXPECT_EQ(webView->GoBack(), S_OK) << "nothing behind: nothing happens";
  PumpPending();
  EXPECT_TRUE(trace.events.empty());

  Play([&] { return webView->Navigate(u"http://a/"); });
  EXPECT_EQ(BackForward(), std::make_pair(false, false));
  Play([&] { return webView->Navigate(u"http://b/"); });
  EXPECT_EQ(BackForward(), std::make_pair(true, false));

  // Going back runs as a full navigation, so its first event names the address it returns to.
  EXPECT_EQ(Play([&] { return webView->GoBack(); }).front(), "NavigationStarting(http://a/)");
  EXPECT_EQ(Source(), "http://a/");
  EXPECT_EQ(BackForward(), std::make_pair(false, true));

  Play([&] { return webView->GoForward(); });
  EXPECT_EQ(Source(), "http://b/");
  webView->GoBack();
  PumpUntil([&] { return trace.Completed(); });
  Play([&] { return webView->Navigate(u"http://c/"); });
  EXPECT_EQ(BackForward(), std::make_pair(true, false)) << "the new navigation dropped b";
  // Starting from [a, b] with a current, going to c cuts off b and appends c. That leaves [a, c]
  // with c current: back is possible, forward is not. The assert stops the test before index 1 is
  // read from a shorter list.
  ASSERT_EQ(webView->history.size(), 2u);
  EXPECT_EQ(webView->history[1].uri, "http://c/");

  Play([&] { return webView->Reload(); });
  EXPECT_EQ(Source(), "http://c/");
  EXPECT_EQ(webView->history.size(), 2u) << "a reload adds no entry";
}

TEST_F(FakeEngineNavigation, TheTitleEventComesOnlyWhenTheTitleChanges) {
  engine.ServePage("http://s/1", "Same");
  engine.ServePage("http://s/2", "Same");
  Play([&] { return webView->Navigate(u"http://s/1"); });
  // Play clears the trace first, so the list holds the second navigation's events only and the
  // title event of the first page is not counted.
  const Events second = Play([&] { return webView->Navigate(u"http://s/2"); });
  EXPECT_EQ(std::count_if(second.begin(), second.end(),
                          [](const std::string& e) { return e.starts_with("DocumentTitleChanged"); }),
            0);
}

// Covers a host that navigates again from inside its own NavigationStarting handler. The inner
// call must not disturb the event being raised; the first navigation ends as canceled and the
// second then runs in full.
TEST_F(FakeEngineNavigation, ANewerNavigationCancelsTheStartedOne) {
  // The host starts another navigation while the first is starting.
  EventRegistrationToken token;
  webView->add_NavigationStarting(MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
                                      [&](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
                                        LPWSTR uri = nullptr;
                                        args->get_Uri(&uri);
                                        if (Take(uri) == "http://a/") sender->Navigate(u"http://b/");
                                      })
                                      .Get(),
                                  &token);
  const Events events = Play([&] { return webView->Navigate(u"http://a/"); });
  // Guards the fixed indexes below: start of a, its completion with 14, start of b.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "NavigationStarting(http://a/)");
  EXPECT_EQ(events[1], "NavigationCompleted(failed,14)");
  // The list returned by Play is a copy, so the end of the second navigation is awaited on the
  // trace itself.
  ASSERT_TRUE(PumpUntil([&] { return trace.events.back() == "NavigationCompleted(ok,0)"; }));
  EXPECT_EQ(trace.events[2], "NavigationStarting(http://b/)");
  EXPECT_EQ(Source(), "http://b/");
  EXPECT_EQ(webView->history.size(), 1u) << "the canceled one left no entry";
}

TEST_F(FakeEngineNavigation, CloseDropsThePendingNavigation) {
  // The call only queues the navigation. Closing before the loop runs means that not even
  // NavigationStarting may be seen.
  webView->Navigate(u"http://a/");
  controller->Close();
  EXPECT_TRUE(PumpPending());
  EXPECT_TRUE(trace.events.empty());
}

TEST_F(FakeEngineNavigation, ALinkClickPlaysLikeANavigation) {
  engine.ServePage("http://s/a", "A");
  engine.ServePage("http://s/b", "B");
  Play([&] { return webView->Navigate(u"http://s/a"); });
  trace.events.clear();
  webView->SimulateLinkClick("http://s/b");
  ASSERT_TRUE(PumpUntil([&] { return trace.Completed(); }));
  EXPECT_EQ(trace.events.front(), "NavigationStarting(http://s/b)");
  EXPECT_EQ(Title(), "B");
  // The click added an entry of its own, so the first page lies behind it.
  EXPECT_EQ(BackForward(), std::make_pair(true, false));
}

TEST_F(FakeEngineNavigation, SimulationOffOnlyLogs) {
  engine.SetSimulateNavigation(false);
  // The call still succeeds and is counted, but no event follows. Play would fail here, waiting
  // for a completion.
  EXPECT_EQ(webView->Navigate(u"http://a/"), S_OK);
  EXPECT_TRUE(PumpPending());
  EXPECT_TRUE(trace.events.empty());
  EXPECT_EQ(engine.CallCount("ICoreWebView2::Navigate"), 1u);
}

}  // namespace
}  // namespace fake_engine
