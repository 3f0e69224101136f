// The call log and the failures a test orders: by call name, once or always,
// at once or in the completion, and interfaces taken away.

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;

// Gives each test its own engine with one controller and its web view. The members have the fakes'
// concrete types, so a test can make a call and then read plain fields such as visible or source
// to see its effect.
class FakeEngineCalls : public ::testing::Test {
 protected:
  // Runs what a test left in the queue while the engine still exists, because the members are
  // destroyed only after TearDown.
  void TearDown() override { EXPECT_TRUE(PumpPending()); }

  // Must stay the first member: the controller is made from it and the web view from the
  // controller, and members are initialised in the order of declaration.
  Engine engine;
  ComPtr<Controller> controller = engine.MakeController(7);
  ComPtr<WebView> webView = controller->webView;
};

TEST_F(FakeEngineCalls, LogsEachCallWithItsArgumentsAsText) {
  struct Case {
    const char* what;
    // Wrapped in a function so that the call happens after the log has been cleared, not while the
    // table is being built.
    std::function<HRESULT()> call;
    // The logged name carries a particular interface version. All web view rows call through the
    // same object, yet OpenTaskManagerWindow is logged under ICoreWebView2_6 and Navigate under
    // ICoreWebView2.
    Call expected;
  };
  const Case cases[] = {
      {"string", [&] { return webView->Navigate(u"http://a/"); }, {"ICoreWebView2::Navigate", {"http://a/"}}},
      {"null string", [&] { return webView->Navigate(nullptr); }, {"ICoreWebView2::Navigate", {"null"}}},
      {"Boolean as any non-zero",
       [&] { return controller->put_IsVisible(-1); },
       {"ICoreWebView2Controller::put_IsVisible", {"true"}}},
      {"Boolean false",
       [&] { return controller->put_IsVisible(FALSE); },
       {"ICoreWebView2Controller::put_IsVisible", {"false"}}},
      {"rectangle",
       [&] {
         return controller->put_Bounds(RECT{1, 2, 30, 40});
       },
       {"ICoreWebView2Controller::put_Bounds", {"1,2,30,40"}}},
      {"enumeration",
       [&] { return controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT); },
       {"ICoreWebView2Controller::MoveFocus", {"1"}}},
      {"window",
       [&] { return controller->put_ParentWindow(42); },
       {"ICoreWebView2Controller::put_ParentWindow", {"42"}}},
      {"later version",
       [&] { return webView->OpenTaskManagerWindow(); },
       {"ICoreWebView2_6::OpenTaskManagerWindow", {}}},
      {"no arguments", [&] { return webView->Stop(); }, {"ICoreWebView2::Stop", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row left its entry in the log, and the check below expects exactly one.
    engine.ClearCalls();
    // The HRESULT is not looked at, since a row is about what was logged and not about whether the
    // call succeeded.
    c.call();
    ASSERT_EQ(engine.Calls().size(), 1u);
    EXPECT_EQ(engine.Calls()[0].name, c.expected.name);
    EXPECT_EQ(engine.Calls()[0].args, c.expected.args);
  }
}

TEST_F(FakeEngineCalls, FindsAndCountsCallsByName) {
  webView->Navigate(u"http://a/");
  controller->put_IsVisible(TRUE);
  webView->Navigate(u"http://b/");

  EXPECT_EQ(engine.CallCount("ICoreWebView2::Navigate"), 2u);
  EXPECT_EQ(engine.CallCount("ICoreWebView2::Reload"), 0u);
  // The result is a pointer, null for a name that was never logged, so it is checked before it is
  // dereferenced.
  ASSERT_NE(engine.LastCall("ICoreWebView2::Navigate"), nullptr);
  EXPECT_EQ(engine.LastCall("ICoreWebView2::Navigate")->args, std::vector<std::string>{"http://b/"});
  EXPECT_EQ(engine.LastCall("ICoreWebView2::GoBack"), nullptr);
  const auto navigations = engine.CallsNamed("ICoreWebView2::Navigate");
  ASSERT_EQ(navigations.size(), 2u);
  // Matching calls keep the order in which they were made: index 0 is the first address, while
  // LastCall above gave the second.
  EXPECT_EQ(navigations[0].args[0], "http://a/");
}

TEST_F(FakeEngineCalls, FailsACallOnceOrAlwaysUntilStopped) {
  // The order is used up by the first matching call, so the first put_IsVisible fails and the
  // second one goes through.
  engine.FailCall("ICoreWebView2Controller::put_IsVisible", E_ACCESSDENIED, FailTimes::Once);
  EXPECT_EQ(controller->put_IsVisible(FALSE), E_ACCESSDENIED);
  EXPECT_EQ(controller->visible, TRUE) << "a failed call changes nothing";
  EXPECT_EQ(controller->put_IsVisible(FALSE), S_OK);
  EXPECT_EQ(controller->visible, FALSE);

  // Without a FailTimes argument the failure stands until StopFailing, so both reads below fail
  // and only the third succeeds.
  engine.FailCall("ICoreWebView2::get_DocumentTitle", E_OUTOFMEMORY);
  LPWSTR title = nullptr;
  EXPECT_EQ(webView->get_DocumentTitle(&title), E_OUTOFMEMORY);
  EXPECT_EQ(webView->get_DocumentTitle(&title), E_OUTOFMEMORY);
  EXPECT_EQ(title, nullptr) << "a failed getter leaves its out value untouched";
  engine.StopFailing("ICoreWebView2::get_DocumentTitle");
  ASSERT_EQ(webView->get_DocumentTitle(&title), S_OK);
  CoTaskMemFree(title);
  EXPECT_EQ(engine.CallCount("ICoreWebView2::get_DocumentTitle"), 3u) << "failed calls are logged too";
}

TEST_F(FakeEngineCalls, FailsInTheCompletionWhenAsked) {
  // The call itself still returns S_OK and the error arrives through the handler. As the order
  // holds once, the same script run twice gives E_ABORT first and then the taught "2".
  engine.FailCall("ICoreWebView2::ExecuteScript", E_ABORT, FailTimes::Once, FailWhen::InCompletion);
  engine.TeachScript("1+1", "2");
  std::vector<std::pair<HRESULT, std::string>> results;
  auto handler = MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
      [&](HRESULT hr, LPCWSTR json) { results.emplace_back(hr, runtime::ToUtf8(runtime::FromWStr(json))); });

  EXPECT_EQ(webView->ExecuteScript(u"1+1", handler.Get()), S_OK);
  EXPECT_EQ(webView->ExecuteScript(u"1+1", handler.Get()), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
  // A failed script delivers the text "null", not an empty string, and the results arrive in the
  // order of the calls.
  EXPECT_EQ(results[0], std::make_pair(E_ABORT, std::string("null")));
  EXPECT_EQ(results[1], std::make_pair(S_OK, std::string("2")));
}

TEST_F(FakeEngineCalls, ACompletionFailureOnACallWithoutCompletionFailsAtOnce) {
  // Reload takes no handler, so there is no later moment at which to report the error. The order
  // takes effect in the call itself instead of being lost.
  engine.FailCall("ICoreWebView2::Reload", E_ABORT, FailTimes::Once, FailWhen::InCompletion);
  EXPECT_EQ(webView->Reload(), E_ABORT);
  EXPECT_EQ(webView->Reload(), S_OK);
}

TEST_F(FakeEngineCalls, ALackedVersionTakesTheLaterOnesWithItButNotTheEarlier) {
  // Versions build on one another, so refusing version 4 has to refuse 7 and 16 as well, while 2
  // and 3 stay available. This imitates a runtime that stops at version 3.
  engine.FailQueryInterface(ICoreWebView2_4::IID);
  ComPtr<ICoreWebView2> base(webView.Get());
  EXPECT_TRUE(base.As<ICoreWebView2_3>());
  EXPECT_TRUE(base.As<ICoreWebView2_2>());
  EXPECT_TRUE(base.As<IUnknown>());
  EXPECT_FALSE(base.As<ICoreWebView2_4>());
  EXPECT_FALSE(base.As<ICoreWebView2_7>());
  EXPECT_FALSE(base.As<ICoreWebView2_16>());
  // Other objects are untouched.
  EXPECT_TRUE(ComPtr<ICoreWebView2Controller>(controller.Get()).As<ICoreWebView2Controller4>());
}

TEST_F(FakeEngineCalls, QueryInterfaceAnswersEveryVersionAndRefusesStrangers) {
  ComPtr<ICoreWebView2> base(webView.Get());
  EXPECT_TRUE(base.As<ICoreWebView2_16>());
  EXPECT_FALSE(base.As<ICoreWebView2Controller>());
  ComPtr<IUnknown> out;
  // A null out pointer is an error even for an interface that the object does support.
  EXPECT_EQ(webView->QueryInterface(ICoreWebView2_2::IID, nullptr), E_POINTER);

  engine.FailQueryInterface(ICoreWebView2Controller4::IID);
  // A non-null marker that is never dereferenced. It shows that a refused query writes null to the
  // out pointer, unlike a failed getter, which leaves its out value alone.
  void* raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(controller->QueryInterface(ICoreWebView2Controller4::IID, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(FakeEngineCalls, CallsAfterCloseFailWithInvalidState) {
  // Closing the controller also ends its web view. The test's references keep both objects alive,
  // so the later calls reach them and get an error code.
  ASSERT_EQ(controller->Close(), S_OK);
  EXPECT_EQ(controller->Close(), S_OK) << "closing twice is harmless";
  BOOL visible = FALSE;
  EXPECT_EQ(controller->get_IsVisible(&visible), kInvalidState);
  // The rectangle is a valid one, so the error can only come from the closed state.
  EXPECT_EQ(controller->put_Bounds(RECT{0, 0, 1, 1}), kInvalidState);
  ICoreWebView2* view = nullptr;
  EXPECT_EQ(controller->get_CoreWebView2(&view), kInvalidState);
  EXPECT_EQ(webView->Navigate(u"http://a/"), kInvalidState);
  EventRegistrationToken token;
  auto handler = MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {});
  EXPECT_EQ(webView->add_NavigationStarting(handler.Get(), &token), kInvalidState);
}

TEST_F(FakeEngineCalls, CallsFromAnotherThreadAreRefused) {
  HRESULT hr = S_OK;
  std::thread other([&] { hr = webView->Navigate(u"http://a/"); });
  // The join comes before hr is read, so the write on the other thread is complete and the two
  // threads do not race.
  other.join();
  EXPECT_EQ(hr, kWrongThread);
  // The refused call must not have changed the page either.
  EXPECT_EQ(webView->source, "about:blank");
}

TEST_F(FakeEngineCalls, BadInputGetsAnErrorCode) {
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  // A missing place for a result, or a null event handler, gives E_POINTER; unusable input gives
  // E_INVALIDARG. In the row without a DevTools event both arguments are null and E_INVALIDARG is
  // expected, so the event name is checked before the out pointer.
  const Case cases[] = {
      {"null out value", [&] { return controller->get_IsVisible(nullptr); }, E_POINTER},
      {"null string out value", [&] { return webView->get_Source(nullptr); }, E_POINTER},
      {"relative address", [&] { return webView->Navigate(u"no-scheme"); }, E_INVALIDARG},
      {"empty address", [&] { return webView->Navigate(u""); }, E_INVALIDARG},
      {"null markup", [&] { return webView->NavigateToString(nullptr); }, E_INVALIDARG},
      {"null script", [&] { return webView->ExecuteScript(nullptr, nullptr); }, E_INVALIDARG},
      {"capture without stream",
       [&] { return webView->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, nullptr, nullptr); },
       E_INVALIDARG},
      {"focus reason out of range",
       [&] { return controller->MoveFocus(static_cast<COREWEBVIEW2_MOVE_FOCUS_REASON>(9)); }, E_INVALIDARG},
      {"inverted bounds", [&] { return controller->put_Bounds(RECT{10, 10, 0, 0}); }, E_INVALIDARG},
      {"null handler", [&] { return webView->add_ProcessFailed(nullptr, nullptr); }, E_POINTER},
      {"no DevTools method", [&] { return webView->CallDevToolsProtocolMethod(u"", u"{}", nullptr); }, E_INVALIDARG},
      {"no DevTools event", [&] { return webView->GetDevToolsProtocolEventReceiver(nullptr, nullptr); }, E_INVALIDARG},
      {"null user agent", [&] { return webView->settings->put_UserAgent(nullptr); }, E_INVALIDARG},
      {"null request", [&] { return webView->NavigateWithWebResourceRequest(nullptr); }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
  }
}

}  // namespace
}  // namespace fake_engine
