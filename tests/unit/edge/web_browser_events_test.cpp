// The back end's handling of the engine's navigation, page and keyboard
// events, driven with the fake engine's argument objects: what reaches the
// control's events, what a failed getter leaves, and what goes back.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/control/web_browser.h"
#include "edge/events/win_web_browser_events.h"
#include "edge/win_web_browser.h"
#include "runtime/com/task_memory.h"
#include "tests/support/fake_engine/engine.h"
#include "tests/support/fake_engine/event_args.h"
#include "tests/support/fake_engine/web_resource_request.h"

namespace {

using E = TVuvWinWebBrowserEvents;
using namespace fake_engine;

// A control whose accelerator-key hook the test can answer.
class TKeyWebBrowser : public TVuvWebBrowser {
 public:
  using TVuvWebBrowser::TVuvWebBrowser;
  // Takes the key by reference, so a test can answer by changing it; left empty, the key stays as
  // it came.
  std::function<void(std::uint16_t&)> OnKey;
  // Counts every call, with or without OnKey set, so that a test can prove the control was not
  // asked at all.
  int KeyCalls = 0;

 protected:
  // The base class is not called, so the outcome depends on the test's answer alone.
  void DoAcceleratorKeyPressed(std::uint16_t& AKey) override {
    ++KeyCalls;
    if (OnKey) OnKey(AKey);
  }
};

// The handlers are called directly as static functions, with the back end as first argument and a
// null sender, so no view or window is ever started. The argument objects share the engine's
// state, which is how their getters and setters are recorded and can be made to fail.
class WebBrowserEvents : public ::testing::Test {
 protected:
  // The starting count is remembered and compared later, so text already outstanding elsewhere in
  // the process does not matter.
  void SetUp() override { outstanding = runtime::CoTaskMemOutstanding(); }
  // The back ends go first, while the control they were given still exists; freeing the owner then
  // takes the control along. The text count is compared last, when nothing is left that could
  // still give something back.
  void TearDown() override {
    backEnd.Reset();
    bare.Reset();
    owner->Free();
    EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding) << "every text the engine handed out is given back";
  }

  template <class A>
  ComPtr<A> Make() {
    // Built on the engine's shared state: an argument object with a state of its own would neither
    // appear in Calls nor obey Fail.
    return ComPtr<A>(new A(engine.state()));
  }

  // Lists all calls in the order they came, which is needed where a test cares which of two
  // different methods ran first.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const Call& call : engine.Calls()) names.push_back(call.name);
    return names;
  }

  // Fails `name` for the rest of the test, or until StopFailing.
  void Fail(const std::string& name) { engine.FailCall(name, E_FAIL); }

  long outstanding = 0;
  Engine engine;
  TComponent* owner = new TComponent(nullptr);
  // Members are initialised in declaration order: the owner has to exist before the control, and
  // the control before the back end that takes it. The owner frees the control, so nothing here
  // deletes it.
  TKeyWebBrowser* control = new TKeyWebBrowser(owner);
  ComPtr<TVuvWinWebBrowser> backEnd{new TVuvWinWebBrowser(control)};
  // A back end without a control.
  ComPtr<TVuvWinWebBrowser> bare{new TVuvWinWebBrowser(nullptr)};
};

// --- navigation ---------------------------------------------------------------

TEST_F(WebBrowserEvents, NavigationStartingShowsTheAddressAndWritesTheHandlersCancel) {
  // Both answers are tried, since false must be written just as true is.
  for (const bool cancel : {false, true}) {
    engine.ClearCalls();
    std::vector<String> seen;
    control->OnBeforeNavigate = [&](TObject* Sender, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
      EXPECT_EQ(Sender, control);
      EXPECT_FALSE(Params.Cancel);
      seen.push_back(Params.URL);
      Params.Cancel = cancel;
    };
    auto args = Make<NavigationStartingArgs>();
    args->uri = "http://site/a";
    // The argument starts with the opposite of the handler's answer, so the final value can only
    // come from a write: with cancel true it goes from FALSE to TRUE, with cancel false from TRUE
    // to FALSE.
    args->cancel = cancel ? FALSE : TRUE;  // the engine's own value is not what is written
    EXPECT_EQ(E::NavigationStarting(backEnd.Get(), nullptr, args.Get()), S_OK);
    EXPECT_EQ(seen, std::vector<String>{u"http://site/a"});
    EXPECT_EQ(args->cancel, cancel ? TRUE : FALSE);
    ASSERT_EQ(engine.CallCount("ICoreWebView2NavigationStartingEventArgs::put_Cancel"), 1u);
    EXPECT_EQ(engine.LastCall("ICoreWebView2NavigationStartingEventArgs::put_Cancel")->args,
              std::vector<std::string>{cancel ? "true" : "false"});
    EXPECT_EQ(engine.CallCount("ICoreWebView2NavigationStartingEventArgs::get_Cancel"), 0u)
        << "the answer starts false, not with the engine's value";
  }
}

// With nobody to ask, the answer is still written, and it is false: a TRUE already in the
// arguments is overwritten and the navigation goes ahead.
TEST_F(WebBrowserEvents, NavigationStartingWritesFalseEvenWithoutAControl) {
  struct Case {
    const char* name;
    TVuvWinWebBrowser* backEnd;
  };
  const Case cases[] = {{"no back end", nullptr}, {"back end without control", bare.Get()}};
  for (const Case& c : cases) {
    auto args = Make<NavigationStartingArgs>();
    args->uri = "http://site/a";
    args->cancel = TRUE;
    EXPECT_EQ(E::NavigationStarting(c.backEnd, nullptr, args.Get()), S_OK) << c.name;
    EXPECT_EQ(args->cancel, FALSE) << c.name;
  }
  EXPECT_EQ(bare->GetURL(), u"") << "nothing is stored without a control";
}

TEST_F(WebBrowserEvents, NavigationStartingWithAnUnreadableAddressReportsAnEmptyOne) {
  backEnd->SetURL(u"http://site/before");
  Fail("ICoreWebView2NavigationStartingEventArgs::get_Uri");
  // An optional tells a handler that was never called (no value) from one that was given an empty
  // address.
  std::optional<String> seen;
  control->OnBeforeNavigate = [&](TObject*, TVuvCustomWebBrowserBeforeNavigateParams& Params) { seen = Params.URL; };
  auto args = Make<NavigationStartingArgs>();
  args->uri = "http://site/a";
  E::NavigationStarting(backEnd.Get(), nullptr, args.Get());
  EXPECT_EQ(seen, String());
  // The unreadable address replaces the stored one; the address from before is not kept.
  EXPECT_EQ(backEnd->GetURL(), u"");
  EXPECT_EQ(engine.CallCount("ICoreWebView2NavigationStartingEventArgs::put_Cancel"), 1u);
}

// The back end keeps the address of the last started navigation apart from its current URL.
// Completion reports the former and makes it the current one, so what SetURL stored in between is
// overwritten.
TEST_F(WebBrowserEvents, NavigationCompletedReportsTheLastStartedAddressAndStoresIt) {
  auto start = Make<NavigationStartingArgs>();
  start->uri = "http://site/a";
  E::NavigationStarting(backEnd.Get(), nullptr, start.Get());
  backEnd->SetURL(u"http://site/changed-meanwhile");

  std::vector<TVuvCustomWebBrowserNavigateCompleteParams> seen;
  control->OnNavigateComplete = [&](TObject* Sender, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    EXPECT_EQ(Sender, control);
    seen.push_back(Params);
  };
  auto done = Make<NavigationCompletedArgs>();
  // The engine's BOOL is tested against zero rather than compared with TRUE, so 7 has to arrive as
  // a plain true.
  done->isSuccess = 7;  // any non-zero is success
  done->status = COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
  EXPECT_EQ(E::NavigationCompleted(backEnd.Get(), nullptr, done.Get()), S_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].URL, u"http://site/a");
  EXPECT_TRUE(seen[0].Success);
  // The engine's status number is passed on as it is, and timeout is 7 in that enumeration. It is
  // reported next to a success as well; the two values are not reconciled.
  EXPECT_EQ(seen[0].ErrorCode, 7);
  EXPECT_EQ(backEnd->GetURL(), u"http://site/a");
}

TEST_F(WebBrowserEvents, ACancelledNavigationLeavesTheAddressWhereThePageIs) {
  backEnd->SetURL(u"http://site/shown");
  std::vector<TVuvCustomWebBrowserNavigateCompleteParams> completed;
  control->OnBeforeNavigate = [&](TObject*, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
    // Only this one address is refused, so the same handler lets the later navigation through.
    Params.Cancel = Params.URL == u"http://site/refused";
  };
  control->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    completed.push_back(Params);
  };
  auto start = Make<NavigationStartingArgs>();
  start->uri = "http://site/refused";
  E::NavigationStarting(backEnd.Get(), nullptr, start.Get());
  EXPECT_EQ(backEnd->GetURL(), u"http://site/shown");
  // The engine ends the cancelled navigation as failed: the event names it,
  // the address stays.
  auto done = Make<NavigationCompletedArgs>();
  done->isSuccess = FALSE;
  done->status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  E::NavigationCompleted(backEnd.Get(), nullptr, done.Get());
  ASSERT_EQ(completed.size(), 1u);
  // The event names the address that was attempted, although the stored address was not moved to
  // it.
  EXPECT_EQ(completed[0].URL, u"http://site/refused");
  EXPECT_EQ(backEnd->GetURL(), u"http://site/shown");
  // The next navigation that goes ahead moves it as before.
  start->uri = "http://site/next";
  // The same argument object serves again; the handler's false answer overwrites the cancel value
  // left from the first round.
  E::NavigationStarting(backEnd.Get(), nullptr, start.Get());
  E::NavigationCompleted(backEnd.Get(), nullptr, Make<NavigationCompletedArgs>().Get());
  EXPECT_EQ(backEnd->GetURL(), u"http://site/next");
}

// One getter fails per row and the other value must still arrive: without the success flag the
// result is false with code 13, host name not resolved; without the status it is true with code 0.
TEST_F(WebBrowserEvents, NavigationCompletedLeavesDefaultsForWhatItCannotRead) {
  struct Case {
    const char* failing;
    bool success;
    std::int32_t errorCode;
  };
  const Case cases[] = {
      {"ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess", false, 13},
      {"ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus", true, 0},
  };
  for (const Case& c : cases) {
    Fail(c.failing);
    std::vector<TVuvCustomWebBrowserNavigateCompleteParams> seen;
    control->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      seen.push_back(Params);
    };
    auto done = Make<NavigationCompletedArgs>();
    done->isSuccess = TRUE;
    done->status = COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
    E::NavigationCompleted(backEnd.Get(), nullptr, done.Get());
    ASSERT_EQ(seen.size(), 1u) << c.failing;
    EXPECT_EQ(seen[0].Success, c.success) << c.failing;
    EXPECT_EQ(seen[0].ErrorCode, c.errorCode) << c.failing;
    EXPECT_EQ(seen[0].URL, u"") << "nothing started yet";
    // A failure stays in force until it is lifted, so leaving this out would make both getters
    // fail in the second row.
    engine.StopFailing(c.failing);
  }
}

// In design mode the stored address is a property being edited, so neither start nor completion
// may replace it with the page shown. The started address is still remembered separately, which is
// how the completion event can report it.
TEST_F(WebBrowserEvents, InTheDesignerNavigationKeepsTheStoredAddress) {
  // Set on the owner rather than on the control, which takes its design state from there; the
  // assertion below confirms that it did.
  owner->SetDesigning(true);
  ASSERT_TRUE(control->IsDesignTime());
  backEnd->SetURL(u"http://site/designed");
  std::vector<String> seen;
  control->OnBeforeNavigate = [&](TObject*, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
    seen.push_back(Params.URL);
  };
  control->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    seen.push_back(Params.URL);
  };
  auto start = Make<NavigationStartingArgs>();
  start->uri = "http://site/shown";
  E::NavigationStarting(backEnd.Get(), nullptr, start.Get());
  EXPECT_EQ(backEnd->GetURL(), u"http://site/designed");
  E::NavigationCompleted(backEnd.Get(), nullptr, Make<NavigationCompletedArgs>().Get());
  EXPECT_EQ(backEnd->GetURL(), u"http://site/designed");
  EXPECT_EQ(seen, (std::vector<String>{u"http://site/shown", u"http://site/shown"}))
      << "the events still see the page shown";
}

// A frame's navigation can be cancelled like the main one, but its address is kept nowhere. Its
// completion therefore reports the saved main address, and a later main completion still finds
// that address untouched.
TEST_F(WebBrowserEvents, FrameNavigationAsksTheControlAndLeavesTheMainFramesAddress) {
  auto start = Make<NavigationStartingArgs>();
  start->uri = "http://site/main";
  E::NavigationStarting(backEnd.Get(), nullptr, start.Get());

  std::vector<String> starts;
  std::vector<TVuvCustomWebBrowserFrameNavigateCompleteParams> completions;
  control->OnBeforeFrameNavigate = [&](TObject* Sender, TVuvCustomWebBrowserBeforeFrameNavigateParams& Params) {
    EXPECT_EQ(Sender, control);
    starts.push_back(Params.URL);
    // Refusing the frame must affect only the frame's own arguments, not the navigation of the
    // main page.
    Params.Cancel = true;
  };
  control->OnFrameNavigateComplete = [&](TObject*, TVuvCustomWebBrowserFrameNavigateCompleteParams& Params) {
    completions.push_back(Params);
  };
  auto frame = Make<NavigationStartingArgs>();
  frame->uri = "http://site/frame";
  EXPECT_EQ(E::FrameNavigationStarting(backEnd.Get(), nullptr, frame.Get()), S_OK);
  EXPECT_EQ(starts, std::vector<String>{u"http://site/frame"});
  EXPECT_EQ(frame->cancel, TRUE);
  EXPECT_EQ(backEnd->GetURL(), u"http://site/main");

  auto frameDone = Make<NavigationCompletedArgs>();
  frameDone->isSuccess = FALSE;
  frameDone->status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
  EXPECT_EQ(E::FrameNavigationCompleted(backEnd.Get(), nullptr, frameDone.Get()), S_OK);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].URL, u"http://site/main") << "the main frame's address, not the frame's";
  EXPECT_FALSE(completions[0].Success);
  // Connection reset has the number 10 in the engine's enumeration.
  EXPECT_EQ(completions[0].ErrorCode, 10);

  // Neither frame event moved the main frame's saved address.
  std::vector<String> mainDone;
  control->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    mainDone.push_back(Params.URL);
  };
  E::NavigationCompleted(backEnd.Get(), nullptr, Make<NavigationCompletedArgs>().Get());
  EXPECT_EQ(mainDone, std::vector<String>{u"http://site/main"});
}

// All three getters fail together, so each event has to arrive with defaults only: an empty
// address, no success and error code 0. The same calls are then made without a control, where no
// event may be raised.
TEST_F(WebBrowserEvents, FrameEventsWithoutAControlOrReadableValues) {
  Fail("ICoreWebView2NavigationStartingEventArgs::get_Uri");
  Fail("ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess");
  Fail("ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus");
  std::vector<String> starts;
  std::vector<TVuvCustomWebBrowserFrameNavigateCompleteParams> completions;
  control->OnBeforeFrameNavigate = [&](TObject*, TVuvCustomWebBrowserBeforeFrameNavigateParams& Params) {
    starts.push_back(Params.URL);
  };
  control->OnFrameNavigateComplete = [&](TObject*, TVuvCustomWebBrowserFrameNavigateCompleteParams& Params) {
    completions.push_back(Params);
  };
  auto frame = Make<NavigationStartingArgs>();
  frame->uri = "http://site/frame";
  // Starts as TRUE so that the FALSE found afterwards proves a write.
  frame->cancel = TRUE;
  E::FrameNavigationStarting(backEnd.Get(), nullptr, frame.Get());
  EXPECT_EQ(starts, std::vector<String>{u""});
  EXPECT_EQ(frame->cancel, FALSE);
  E::FrameNavigationCompleted(backEnd.Get(), nullptr, Make<NavigationCompletedArgs>().Get());
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_FALSE(completions[0].Success);
  EXPECT_EQ(completions[0].ErrorCode, 0);

  // The cast gives both list elements the same pointer type; a bare nullptr next to the back end
  // would keep the loop's list type from being deduced.
  for (TVuvWinWebBrowser* none : {static_cast<TVuvWinWebBrowser*>(nullptr), bare.Get()}) {
    auto args = Make<NavigationStartingArgs>();
    args->cancel = TRUE;
    EXPECT_EQ(E::FrameNavigationStarting(none, nullptr, args.Get()), S_OK);
    EXPECT_EQ(args->cancel, FALSE) << "the answer is written without a control too";
    EXPECT_EQ(E::FrameNavigationCompleted(none, nullptr, Make<NavigationCompletedArgs>().Get()), S_OK);
  }
  // Still the single entry from before, so the calls without a control raised nothing.
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(completions.size(), 1u);
}

// --- page ---------------------------------------------------------------------

TEST_F(WebBrowserEvents, SourceChangedReportsWhetherTheDocumentIsNew) {
  struct Case {
    BOOL engineValue;
    bool fail;
    bool expected;
  };
  // The value -1 checks that any non-zero BOOL counts as true. The last row fails the getter, and
  // the answer is false although the engine holds TRUE. That failure is not lifted afterwards, so
  // a row added behind it would fail to read as well.
  const Case cases[] = {{TRUE, false, true}, {FALSE, false, false}, {-1, false, true}, {TRUE, true, false}};
  for (const Case& c : cases) {
    if (c.fail) Fail("ICoreWebView2SourceChangedEventArgs::get_IsNewDocument");
    std::vector<bool> seen;
    control->OnSourceChanged = [&](TObject* Sender, TVuvWebBrowserSourceChangedParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params.IsNewDocument);
    };
    auto args = Make<SourceChangedArgs>();
    args->isNewDocument = c.engineValue;
    EXPECT_EQ(E::SourceChanged(backEnd.Get(), nullptr, args.Get()), S_OK);
    EXPECT_EQ(seen, std::vector<bool>{c.expected}) << c.engineValue << (c.fail ? " failing" : "");
  }
}

// One table drives five handlers of the same shape: a member pointer selects the event that should
// fire, and a function raises it with whichever back end is passed.
TEST_F(WebBrowserEvents, NotificationsReachTheirEventOnlyWithAControl) {
  struct Case {
    const char* name;
    TNotifyEvent TVuvCustomWebBrowser::* event;
    std::function<HRESULT(TVuvWinWebBrowser*)> raise;
  };
  const Case cases[] = {
      {"HistoryChanged", &TVuvCustomWebBrowser::OnHistoryChanged,
       [](TVuvWinWebBrowser* b) { return E::HistoryChanged(b, nullptr, nullptr); }},
      {"DocumentTitleChanged", &TVuvCustomWebBrowser::OnDocumentTitleChanged,
       [](TVuvWinWebBrowser* b) { return E::DocumentTitleChanged(b, nullptr, nullptr); }},
      {"ContainsFullScreenElementChanged", &TVuvCustomWebBrowser::OnContainsFullScreenElementChanged,
       [](TVuvWinWebBrowser* b) { return E::ContainsFullScreenElementChanged(b, nullptr, nullptr); }},
      {"WindowCloseRequested", &TVuvCustomWebBrowser::OnWindowCloseRequested,
       [](TVuvWinWebBrowser* b) { return E::WindowCloseRequested(b, nullptr, nullptr); }},
      {"ZoomFactorChanged", &TVuvCustomWebBrowser::OnZoomFactorChanged,
       [](TVuvWinWebBrowser* b) { return E::ZoomFactorChanged(b, nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> heard;
    // Every event listens, so a call that reaches the wrong one shows.
    for (const Case& other : cases) {
      // The name is captured by value, so each listener reports its own event and not the one
      // being raised.
      control->*other.event = [&heard, name = other.name](TObject*) { heard.push_back(name); };
    }
    EXPECT_EQ(c.raise(backEnd.Get()), S_OK) << c.name;
    EXPECT_EQ(heard, std::vector<std::string>{c.name});
    // A missing back end and one without a control are both accepted with S_OK, and the list must
    // not grow.
    EXPECT_EQ(c.raise(nullptr), S_OK) << c.name;
    EXPECT_EQ(c.raise(bare.Get()), S_OK) << c.name;
    EXPECT_EQ(heard.size(), 1u) << c.name;
  }
}

// Neither handler reads its arguments, so the record stays empty; a getter called for no use would
// show here.
TEST_F(WebBrowserEvents, LoadingEventsTouchNothing) {
  auto loading = Make<ContentLoadingArgs>();
  auto loaded = Make<DOMContentLoadedArgs>();
  EXPECT_EQ(E::ContentLoading(backEnd.Get(), nullptr, loading.Get()), S_OK);
  EXPECT_EQ(E::DOMContentLoaded(backEnd.Get(), nullptr, loaded.Get()), S_OK);
  EXPECT_TRUE(engine.Calls().empty());
}

// A getter that fails costs only its own field, which falls back to empty or false, while the
// others are still read and the event is still raised.
TEST_F(WebBrowserEvents, NewWindowRequestedReadsEachValueOnItsOwn) {
  struct Case {
    const char* failing;
    TVuvWebBrowserNewWindowRequestedParams expected;
  };
  const Case cases[] = {
      {"", {u"http://site/popup", true, true}},
      {"ICoreWebView2NewWindowRequestedEventArgs::get_Uri", {u"", true, true}},
      {"ICoreWebView2NewWindowRequestedEventArgs::get_Handled", {u"http://site/popup", false, true}},
      {"ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated", {u"http://site/popup", true, false}},
  };
  for (const Case& c : cases) {
    // The empty string marks the row in which nothing fails, so its first character decides
    // whether a failure is set up.
    if (*c.failing) Fail(c.failing);
    std::vector<TVuvWebBrowserNewWindowRequestedParams> seen;
    control->OnNewWindowRequested = [&](TObject* Sender, TVuvWebBrowserNewWindowRequestedParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params);
    };
    auto args = Make<NewWindowRequestedArgs>();
    args->uri = "http://site/popup";
    // Non-zero values other than 1 check that both flags are tested against zero.
    args->handled = 2;
    args->isUserInitiated = 3;
    EXPECT_EQ(E::NewWindowRequested(backEnd.Get(), nullptr, args.Get()), S_OK);
    ASSERT_EQ(seen.size(), 1u) << c.failing;
    EXPECT_EQ(seen[0].URL, c.expected.URL) << c.failing;
    EXPECT_EQ(seen[0].Handled, c.expected.Handled) << c.failing;
    EXPECT_EQ(seen[0].IsUserInitiated, c.expected.IsUserInitiated) << c.failing;
    if (*c.failing) engine.StopFailing(c.failing);
  }
}

// The value after the handler is compared with the one shown to it, and only a difference is
// written back. TRUE answered with false writes "false"; TRUE answered with true writes nothing.
TEST_F(WebBrowserEvents, NewWindowRequestedWritesHandledOnlyWhenTheHandlerChangedIt) {
  struct Case {
    const char* name;
    BOOL reported;
    bool getterFails;
    std::optional<bool> answer;  // none: the handler leaves it
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"left false", FALSE, false, std::nullopt, {}},
      {"left true", TRUE, false, std::nullopt, {}},
      {"same answer", TRUE, false, true, {}},
      {"handled", FALSE, false, true, {"true"}},
      {"taken back", TRUE, false, false, {"false"}},
      // Unreadable counts as false.
      {"unreadable, handled", TRUE, true, true, {"true"}},
      {"unreadable, left", TRUE, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    engine.ClearCalls();
    if (c.getterFails) Fail("ICoreWebView2NewWindowRequestedEventArgs::get_Handled");
    control->OnNewWindowRequested = [&](TObject*, TVuvWebBrowserNewWindowRequestedParams& Params) {
      // Rows without an answer leave the field alone, which is a different path from assigning the
      // value it already has, though neither may cause a write.
      if (c.answer) Params.Handled = *c.answer;
    };
    auto args = Make<NewWindowRequestedArgs>();
    args->handled = c.reported;
    // In the unreadable rows the engine holds TRUE but the handler is shown false. An answer of
    // true is then a change and is written, even though it equals the engine's own value.
    E::NewWindowRequested(backEnd.Get(), nullptr, args.Get());
    std::vector<std::string> written;
    for (const Call& call : engine.CallsNamed("ICoreWebView2NewWindowRequestedEventArgs::put_Handled"))
      written.push_back(call.args.at(0));
    EXPECT_EQ(written, c.written) << c.name;
    // Called in every round, including those where nothing was made to fail, so the next row
    // always starts with a working getter.
    engine.StopFailing("ICoreWebView2NewWindowRequestedEventArgs::get_Handled");
  }
  // Without a control nobody answers, so nothing is written.
  engine.ClearCalls();
  auto args = Make<NewWindowRequestedArgs>();
  EXPECT_EQ(E::NewWindowRequested(bare.Get(), nullptr, args.Get()), S_OK);
  EXPECT_EQ(E::NewWindowRequested(nullptr, nullptr, args.Get()), S_OK);
  EXPECT_EQ(engine.CallCount("ICoreWebView2NewWindowRequestedEventArgs::put_Handled"), 0u);
}

// The members are listed as state, address, kind and user-initiated. A failed getter falls back to
// psDefault, an empty address, pkUnknown or false, and leaves the other three as the engine gave
// them.
TEST_F(WebBrowserEvents, PermissionRequestedTakesTheEnginesNumbersAndDefaults) {
  struct Case {
    const char* failing;
    TVuvWebBrowserPermissionRequestedParams expected;
  };
  const Case cases[] = {
      {"", {psDeny, u"http://site/cam", pkClipboardRead, true}},
      {"ICoreWebView2PermissionRequestedEventArgs::get_Uri", {psDeny, u"", pkClipboardRead, true}},
      {"ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind", {psDeny, u"http://site/cam", pkUnknown, true}},
      {"ICoreWebView2PermissionRequestedEventArgs::get_State", {psDefault, u"http://site/cam", pkClipboardRead, true}},
      {"ICoreWebView2PermissionRequestedEventArgs::get_IsUserInitiated",
       {psDeny, u"http://site/cam", pkClipboardRead, false}},
  };
  for (const Case& c : cases) {
    if (*c.failing) Fail(c.failing);
    std::vector<TVuvWebBrowserPermissionRequestedParams> seen;
    control->OnPermissionRequested = [&](TObject* Sender, TVuvWebBrowserPermissionRequestedParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params);
    };
    auto args = Make<PermissionRequestedArgs>();
    args->uri = "http://site/cam";
    args->kind = COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
    args->permissionState = COREWEBVIEW2_PERMISSION_STATE_DENY;
    args->isUserInitiated = TRUE;
    EXPECT_EQ(E::PermissionRequested(backEnd.Get(), nullptr, args.Get()), S_OK);
    ASSERT_EQ(seen.size(), 1u) << c.failing;
    EXPECT_EQ(seen[0].URL, c.expected.URL) << c.failing;
    EXPECT_EQ(seen[0].PermissionKind, c.expected.PermissionKind) << c.failing;
    EXPECT_EQ(seen[0].State, c.expected.State) << c.failing;
    EXPECT_EQ(seen[0].IsUserInitiated, c.expected.IsUserInitiated) << c.failing;
    if (*c.failing) engine.StopFailing(c.failing);
  }

  // Every kind the engine names arrives as the member of the same number.
  for (int kind = 0; kind <= 6; ++kind) {
    // Starts without a value, so kind 0 cannot pass merely because the handler was never called.
    std::optional<int> seen;
    control->OnPermissionRequested = [&](TObject*, TVuvWebBrowserPermissionRequestedParams& Params) {
      seen = static_cast<int>(Params.PermissionKind);
    };
    auto args = Make<PermissionRequestedArgs>();
    // The kinds are cast from plain numbers, 0 to 6, which ties the two enumerations together by
    // value: reordering the control's members would break this even if the names still matched.
    args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
    E::PermissionRequested(backEnd.Get(), nullptr, args.Get());
    EXPECT_EQ(seen, kind);
  }
}

// The state is written back as a number, and only when the handler changed it: 1 allows, 2 denies,
// 0 hands the decision back to the default. An unreadable state is shown as the default, so
// answering psDefault writes nothing although the engine holds a denial.
TEST_F(WebBrowserEvents, PermissionRequestedWritesTheStateOnlyWhenChanged) {
  struct Case {
    const char* name;
    COREWEBVIEW2_PERMISSION_STATE reported;
    bool getterFails;
    std::optional<TVuvWebBrowserPermissionState> answer;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"left", COREWEBVIEW2_PERMISSION_STATE_ALLOW, false, std::nullopt, {}},
      {"same", COREWEBVIEW2_PERMISSION_STATE_DENY, false, psDeny, {}},
      {"allowed", COREWEBVIEW2_PERMISSION_STATE_DEFAULT, false, psAllow, {"1"}},
      {"denied", COREWEBVIEW2_PERMISSION_STATE_ALLOW, false, psDeny, {"2"}},
      {"back to default", COREWEBVIEW2_PERMISSION_STATE_DENY, false, psDefault, {"0"}},
      // Unreadable counts as default.
      {"unreadable, default", COREWEBVIEW2_PERMISSION_STATE_DENY, true, psDefault, {}},
      {"unreadable, denied", COREWEBVIEW2_PERMISSION_STATE_DENY, true, psDeny, {"2"}},
  };
  for (const Case& c : cases) {
    engine.ClearCalls();
    if (c.getterFails) Fail("ICoreWebView2PermissionRequestedEventArgs::get_State");
    control->OnPermissionRequested = [&](TObject*, TVuvWebBrowserPermissionRequestedParams& Params) {
      if (c.answer) Params.State = *c.answer;
    };
    auto args = Make<PermissionRequestedArgs>();
    args->permissionState = c.reported;
    E::PermissionRequested(backEnd.Get(), nullptr, args.Get());
    std::vector<std::string> written;
    for (const Call& call : engine.CallsNamed("ICoreWebView2PermissionRequestedEventArgs::put_State"))
      written.push_back(call.args.at(0));
    EXPECT_EQ(written, c.written) << c.name;
    // Lifts the failure whether or not this row had set one, so that rows can be moved or added
    // freely.
    engine.StopFailing("ICoreWebView2PermissionRequestedEventArgs::get_State");
  }
}

// The engine's number becomes the member with the same value. When it cannot be read the result is
// the unknown kind and not 0, because 0 would report that the browser process had exited.
TEST_F(WebBrowserEvents, ProcessFailedReportsTheKindByNumber) {
  struct Case {
    int engineKind;
    bool fail;
    TVuvWebBrowserProcessFailedKind expected;
  };
  const Case cases[] = {
      {0, false, pfkBrowserProcessExited},
      {1, false, pfkRenderProcessExited},
      {6, false, pfkGpuProcessExited},
      {9, false, pfkUnknownProcessExited},
      {0, true, pfkUnknownProcessExited},
  };
  for (const Case& c : cases) {
    // Stays in force for the rest of the test, so the failing row has to remain the last one. The
    // calls without a control below are only checked for their result.
    if (c.fail) Fail("ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind");
    std::vector<TVuvWebBrowserProcessFailedKind> seen;
    control->OnProcessFailed = [&](TObject* Sender, TVuvWebBrowserProcessFailedParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params.ProcessFailedKind);
    };
    auto args = Make<ProcessFailedArgs>();
    args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(c.engineKind);
    EXPECT_EQ(E::ProcessFailed(backEnd.Get(), nullptr, args.Get()), S_OK);
    EXPECT_EQ(seen, std::vector<TVuvWebBrowserProcessFailedKind>{c.expected}) << c.engineKind;
  }
  EXPECT_EQ(E::ProcessFailed(nullptr, nullptr, Make<ProcessFailedArgs>().Get()), S_OK);
  EXPECT_EQ(E::ProcessFailed(bare.Get(), nullptr, Make<ProcessFailedArgs>().Get()), S_OK);
}

// The expected values are listed as address, result text, accept, message, kind and default text.
// Four of these are strings, so a swapped pair would compile without complaint.
TEST_F(WebBrowserEvents, ScriptDialogOpeningReadsEachValueOnItsOwn) {
  struct Case {
    const char* failing;
    TVuvWebBrowserScriptDialogOpeningParams expected;
  };
  // The four texts all differ, so a value that ends up in the wrong field is noticed.
  const String url = u"http://site/d", message = u"Name?", def = u"Ann", result = u"Bob";
  const Case cases[] = {
      {"", {url, result, false, message, sdkPrompt, def}},
      {"ICoreWebView2ScriptDialogOpeningEventArgs::get_Uri", {u"", result, false, message, sdkPrompt, def}},
      {"ICoreWebView2ScriptDialogOpeningEventArgs::get_Message", {url, result, false, u"", sdkPrompt, def}},
      {"ICoreWebView2ScriptDialogOpeningEventArgs::get_DefaultText", {url, result, false, message, sdkPrompt, u""}},
      {"ICoreWebView2ScriptDialogOpeningEventArgs::get_ResultText", {url, u"", false, message, sdkPrompt, def}},
      {"ICoreWebView2ScriptDialogOpeningEventArgs::get_Kind", {url, result, false, message, sdkUnknown, def}},
  };
  for (const Case& c : cases) {
    if (*c.failing) Fail(c.failing);
    std::vector<TVuvWebBrowserScriptDialogOpeningParams> seen;
    control->OnScriptDialogOpening = [&](TObject* Sender, TVuvWebBrowserScriptDialogOpeningParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params);
    };
    auto args = Make<ScriptDialogOpeningArgs>();
    args->uri = "http://site/d";
    args->kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
    args->message = "Name?";
    args->defaultText = "Ann";
    args->resultText = "Bob";
    EXPECT_EQ(E::ScriptDialogOpening(backEnd.Get(), nullptr, args.Get()), S_OK);
    ASSERT_EQ(seen.size(), 1u) << c.failing;
    EXPECT_EQ(seen[0].URL, c.expected.URL) << c.failing;
    EXPECT_EQ(seen[0].DialogMessage, c.expected.DialogMessage) << c.failing;
    EXPECT_EQ(seen[0].DefaultText, c.expected.DefaultText) << c.failing;
    EXPECT_EQ(seen[0].ResultText, c.expected.ResultText) << c.failing;
    EXPECT_EQ(seen[0].DialogKind, c.expected.DialogKind) << c.failing;
    // Accept is the handler's to set and starts out false, so a dialog nobody answers is
    // dismissed.
    EXPECT_FALSE(seen[0].Accept) << c.failing;
    if (*c.failing) engine.StopFailing(c.failing);
  }
}

// The result text must be in place before Accept, since accepting ends the dialog with whatever
// text it then holds. The two are independent, though: "new text, dismissed" writes the text
// without accepting, and "accepted as reported" accepts without writing.
TEST_F(WebBrowserEvents, ScriptDialogOpeningWritesAChangedTextBeforeAccepting) {
  struct Case {
    const char* name;
    bool resultTextFails;
    // No value means that the handler leaves the text alone; an empty string means that it clears
    // it, which counts as a change from "Bob".
    std::optional<String> answer;
    bool accept;
    std::vector<std::string> calls;  // the writes, in order
  };
  const char* const put = "ICoreWebView2ScriptDialogOpeningEventArgs::put_ResultText";
  const char* const accept = "ICoreWebView2ScriptDialogOpeningEventArgs::Accept";
  const Case cases[] = {
      {"dismissed", false, std::nullopt, false, {}},
      {"accepted as reported", false, std::nullopt, true, {accept}},
      {"same text", false, u"Bob", true, {accept}},
      {"differs only in case", false, u"bob", true, {put, accept}},
      {"new text, dismissed", false, u"Carl", false, {put}},
      {"cleared", false, u"", true, {put, accept}},
      // Unreadable counts as empty.
      {"unreadable, left empty", true, u"", true, {accept}},
      {"unreadable, answered", true, u"Bob", true, {put, accept}},
  };
  for (const Case& c : cases) {
    engine.ClearCalls();
    if (c.resultTextFails) Fail("ICoreWebView2ScriptDialogOpeningEventArgs::get_ResultText");
    control->OnScriptDialogOpening = [&](TObject*, TVuvWebBrowserScriptDialogOpeningParams& Params) {
      // The comparison with the reported text is exact: "bob" instead of "Bob" is a change and is
      // written, while "Bob" again is not.
      if (c.answer) Params.ResultText = *c.answer;
      Params.Accept = c.accept;
    };
    auto args = Make<ScriptDialogOpeningArgs>();
    args->resultText = "Bob";
    E::ScriptDialogOpening(backEnd.Get(), nullptr, args.Get());
    std::vector<std::string> writes;
    // Filtered from the full record instead of counted by name, because the order of the two
    // writes is what matters here.
    for (const std::string& name : CallNames())
      if (name == put || name == accept) writes.push_back(name);
    EXPECT_EQ(writes, c.calls) << c.name;
    EXPECT_EQ(args->accepted, c.accept) << c.name;
    // The stored text is compared only where a write happened; in the unreadable row left empty,
    // for example, the argument still holds "Bob" and not the handler's empty answer.
    if (c.answer && !writes.empty() && writes[0] == put) {
      EXPECT_EQ(args->resultText, runtime::ToUtf8(*c.answer)) << c.name;
    }
    engine.StopFailing("ICoreWebView2ScriptDialogOpeningEventArgs::get_ResultText");
  }
  // Without a control the dialog is neither answered nor accepted.
  engine.ClearCalls();
  auto args = Make<ScriptDialogOpeningArgs>();
  args->resultText = "Bob";
  EXPECT_EQ(E::ScriptDialogOpening(bare.Get(), nullptr, args.Get()), S_OK);
  EXPECT_EQ(E::ScriptDialogOpening(nullptr, nullptr, args.Get()), S_OK);
  EXPECT_EQ(engine.CallCount(put), 0u);
  EXPECT_FALSE(args->accepted);
}

// Address, method and context are read separately, and the event is raised in every row. Only an
// unreadable request object turns the result into E_FAIL; a failed getter on the request, or no
// request object at all, still ends in S_OK.
TEST_F(WebBrowserEvents, WebResourceRequestedShowsTheRequestAndItsContext) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;
    bool withRequest;
    HRESULT result;
    TVuvWebBrowserWebResourceRequestedParams expected;
  };
  const Case cases[] = {
      {"everything", {}, true, S_OK, {{u"http://site/img.png", u"GET"}, wrcImage}},
      {"no address", {"ICoreWebView2WebResourceRequest::get_Uri"}, true, S_OK, {{u"", u"GET"}, wrcImage}},
      {"no method", {"ICoreWebView2WebResourceRequest::get_Method"}, true, S_OK,
       {{u"http://site/img.png", u""}, wrcImage}},
      {"no context", {"ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext"}, true, S_OK,
       {{u"http://site/img.png", u"GET"}, wrcOther}},
      {"no request object", {}, false, S_OK, {{u"", u""}, wrcImage}},
      {"request unreadable", {"ICoreWebView2WebResourceRequestedEventArgs::get_Request"}, true, E_FAIL,
       {{u"", u""}, wrcImage}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.failing) Fail(name);
    std::vector<TVuvWebBrowserWebResourceRequestedParams> seen;
    control->OnWebResourceRequested = [&](TObject* Sender, TVuvWebBrowserWebResourceRequestedParams& Params) {
      EXPECT_EQ(Sender, control);
      seen.push_back(Params);
    };
    auto args = Make<WebResourceRequestedArgs>();
    // Where this is skipped, get_Request succeeds but yields no object, which is a different case
    // from the getter itself failing.
    if (c.withRequest) args->request = new WebResourceRequest(engine.state(), "http://site/img.png", "GET");
    args->context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
    EXPECT_EQ(E::WebResourceRequested(backEnd.Get(), nullptr, args.Get()), c.result) << c.name;
    // Checked even in the E_FAIL row: the control hears of the request with empty address and
    // method but with the right context.
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].Request.URL, c.expected.Request.URL) << c.name;
    EXPECT_EQ(seen[0].Request.Method, c.expected.Request.Method) << c.name;
    EXPECT_EQ(seen[0].ResourceContext, c.expected.ResourceContext) << c.name;
    for (const std::string& name : c.failing) engine.StopFailing(name);
  }
}

// The one handler here that rejects a null back end: the others return S_OK for it, this one
// returns E_UNEXPECTED before reading anything.
TEST_F(WebBrowserEvents, WebResourceRequestedNeedsABackEnd) {
  auto args = Make<WebResourceRequestedArgs>();
  args->request = new WebResourceRequest(engine.state(), "http://site/", "GET");
  EXPECT_EQ(E::WebResourceRequested(nullptr, nullptr, args.Get()), E_UNEXPECTED);
  EXPECT_TRUE(engine.Calls().empty()) << "nothing is read";
  // A back end without a control reads and answers, but raises nothing.
  EXPECT_EQ(E::WebResourceRequested(bare.Get(), nullptr, args.Get()), S_OK);
  // The single read comes from the back end without a control, since the call with a null one read
  // nothing.
  EXPECT_EQ(engine.CallCount("ICoreWebView2WebResourceRequestedEventArgs::get_Request"), 1u);
}

// --- keyboard -----------------------------------------------------------------

TEST_F(WebBrowserEvents, WithAcceleratorKeysSwitchedOffEveryKeyIsHandled) {
  // With the switch off the key is marked as handled before anything else is considered: neither
  // the kind of key event nor the key itself matters, and the control's hook is not called.
  backEnd->SetEnableAcceleratorKeys(false);
  const COREWEBVIEW2_KEY_EVENT_KIND kinds[] = {
      COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP,
      COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP};
  for (const COREWEBVIEW2_KEY_EVENT_KIND kind : kinds) {
    // Key 0 is included because a key of zero means "swallowed" in the control's hook, and here it
    // must get no special treatment.
    for (const UINT key : {0u, 0x41u, 0x74u /* F5 */, 0x7Bu /* F12 */}) {
      auto args = Make<AcceleratorKeyPressedArgs>();
      args->kind = kind;
      args->virtualKey = key;
      EXPECT_EQ(E::AcceleratorKeyPressed(backEnd.Get(), nullptr, args.Get()), S_OK);
      EXPECT_EQ(args->handled, TRUE) << kind << " " << key;
    }
  }
  EXPECT_EQ(control->KeyCalls, 0) << "the control is not asked";
  EXPECT_EQ(engine.CallCount("ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind"), 0u);
}

// The hook answers through the key itself: setting it to 0 swallows it, and the handler then
// writes TRUE once. Any other value means the key goes its usual way and nothing is written. The
// kind of key event is not read in either case.
TEST_F(WebBrowserEvents, AControlThatClearsTheKeySwallowsIt) {
  struct Case {
    UINT engineKey;
    std::uint16_t expectedKey;
    bool clear;
    bool handled;
  };
  const Case cases[] = {
      {0x74, 0x74, false, false},
      {0x74, 0x74, true, true},
      // The key is taken as 16 bits.
      {0x10041, 0x41, false, false},
  };
  for (const Case& c : cases) {
    engine.ClearCalls();
    std::vector<std::uint16_t> seen;
    control->OnKey = [&](std::uint16_t& AKey) {
      // Recorded before the key may be cleared, so the list holds what the hook was given and not
      // what it answered.
      seen.push_back(AKey);
      if (c.clear) AKey = 0;
    };
    auto args = Make<AcceleratorKeyPressedArgs>();
    args->kind = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    args->virtualKey = c.engineKey;
    EXPECT_EQ(E::AcceleratorKeyPressed(backEnd.Get(), nullptr, args.Get()), S_OK);
    EXPECT_EQ(seen, std::vector<std::uint16_t>{c.expectedKey}) << c.engineKey;
    EXPECT_EQ(args->handled, c.handled ? TRUE : FALSE) << c.engineKey;
    EXPECT_EQ(engine.CallCount("ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled"), c.handled ? 1u : 0u)
        << "a key the control keeps leaves the arguments alone";
    EXPECT_EQ(engine.CallCount("ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind"), 0u);
  }
}

// The missing control is noticed before the switch is looked at: even with accelerator keys
// switched off, a back end without a control leaves the key unhandled and does not touch the
// arguments.
TEST_F(WebBrowserEvents, AcceleratorKeysWithoutAControlAreLeftAlone) {
  for (const bool enabled : {true, false}) {
    bare->SetEnableAcceleratorKeys(enabled);
    auto args = Make<AcceleratorKeyPressedArgs>();
    args->virtualKey = 0x74;
    EXPECT_EQ(E::AcceleratorKeyPressed(bare.Get(), nullptr, args.Get()), S_OK);
    EXPECT_EQ(E::AcceleratorKeyPressed(nullptr, nullptr, args.Get()), S_OK);
  }
  EXPECT_TRUE(engine.Calls().empty());
}

}  // namespace

// --- web messages ---------------------------------------------------------------

TEST_F(WebBrowserEvents, WebMessageReceivedCarriesSourceAndJsonAndLeavesAFailedFieldEmpty) {
  // Each row fails at most one getter, and only the field read through it comes out empty. The
  // JSON is expected character for character, so the message is not parsed or formatted on its
  // way.
  struct Case {
    const char* failing;  // getter made to fail, or null
    String source;
    String json;
  };
  const Case cases[] = {
      {nullptr, u"http://site/a", u"{\"kind\":\"hello\",\"n\":[1,2]}"},
      {"ICoreWebView2WebMessageReceivedEventArgs::get_Source", u"", u"{\"kind\":\"hello\",\"n\":[1,2]}"},
      {"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson", u"http://site/a", u""},
  };
  for (const Case& c : cases) {
    // The row without a failure holds a null pointer, which must not be made into a string or
    // streamed, so it gets a label of its own.
    const std::string label = c.failing ? c.failing : "no getter fails";
    if (c.failing) Fail(c.failing);
    std::vector<TVuvWebBrowserWebMessageReceivedParams> seen;
    control->OnWebMessageReceived = [&](TObject* Sender, TVuvWebBrowserWebMessageReceivedParams& Params) {
      EXPECT_EQ(Sender, control);
      // The copy is taken before the field is changed, so the list shows what the control was
      // given.
      seen.push_back(Params);
      Params.Source = u"changed";  // goes nowhere
    };
    auto args = Make<WebMessageReceivedArgs>();
    args->source = "http://site/a";
    args->json = R"({"kind":"hello","n":[1,2]})";
    EXPECT_EQ(E::WebMessageReceived(backEnd.Get(), nullptr, args.Get()), S_OK) << label;
    ASSERT_EQ(seen.size(), 1u) << label;
    EXPECT_EQ(seen[0].Source, c.source) << label;
    EXPECT_EQ(seen[0].WebMessageAsJSON, c.json) << label;
    // The handler's change stays in its parameters: the engine's own argument object still holds
    // the original source.
    EXPECT_EQ(args->source, "http://site/a") << label;
    if (c.failing) engine.StopFailing(c.failing);
  }
  // Without a control or back end the message reaches nobody and nothing breaks.
  auto args = Make<WebMessageReceivedArgs>();
  EXPECT_EQ(E::WebMessageReceived(bare.Get(), nullptr, args.Get()), S_OK);
  EXPECT_EQ(E::WebMessageReceived(nullptr, nullptr, args.Get()), S_OK);
}
