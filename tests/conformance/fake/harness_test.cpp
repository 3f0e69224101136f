// The fake engine's harness itself: what the shared cases rely on (a served
// page loads with its title and frames, a click follows the link, the refused
// address fails, a taught script answers), checked once here so a broken
// harness is not mistaken for a broken case.

#include <optional>

#include <gtest/gtest.h>

#include "tests/conformance/engine_under_test.h"
#include "engine/support/make_handler.h"

namespace conformance {
namespace {

// Drives the engine from MakeEngineUnderTest through its COM interface and checks what comes back.
// The fixture creates a controller and subscribes handlers that write into one shared Completion.
// A case serves its pages or teaches a script first, then starts the action and pumps until the
// outcome arrives. An empty `ok` means that no navigation has completed yet, so a case that
// navigates twice must reset the record in between.
struct Completion {
  std::optional<BOOL> ok;
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  int frames = 0;
};

class FakeHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = engine->CreateController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf()), S_OK);
    EventRegistrationToken token;
    webView->add_NavigationCompleted(
        MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
              BOOL ok = FALSE;
              args->get_IsSuccess(&ok);
              args->get_WebErrorStatus(&last.status);
              // Set after the status because this is the field the wait polls. A FALSE also gives
              // the optional a value, so a failed navigation ends the wait as well.
              last.ok = ok;
            })
            .Get(),
        &token);
    webView->add_FrameNavigationCompleted(
        MakeHandler<ICoreWebView2FrameNavigationCompletedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { ++last.frames; })
            .Get(),
        &token);
  }
  void TearDown() override {
    if (controller) controller->Close();
    // The predicate is never true, so this pumps for the whole millisecond while the fixture's
    // members are still alive.
    PumpUntil([] { return false; }, std::chrono::milliseconds(1));
  }

  bool AwaitCompletion() {
    return PumpUntil([&] { return last.ok.has_value(); }, std::chrono::seconds(5));
  }
  std::string Title() {
    LPWSTR text = nullptr;
    webView->get_DocumentTitle(&text);
    return runtime::ToUtf8(runtime::TakeCoTaskMemString(text));
  }

  // Declared first and so destroyed last, after the COM pointers below it.
  std::unique_ptr<EngineUnderTest> engine = MakeEngineUnderTest();
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webView;
  Completion last;
};

TEST_F(FakeHarness, AServedPageLoadsWithTitleAndFrames) {
  engine->Serve({"/frame.html", "F", "", {}});
  engine->Serve({"/a.html", "A", "", {"/frame.html"}});
  ASSERT_EQ(webView->Navigate(runtime::FromUtf8(engine->Url("/a.html")).c_str()), S_OK);
  ASSERT_TRUE(AwaitCompletion());
  EXPECT_EQ(*last.ok, TRUE);
  // Nothing waits for the frame separately, so its completion must have been counted by the time
  // the page's wait ends.
  EXPECT_EQ(last.frames, 1);
  EXPECT_EQ(Title(), "A");
}

TEST_F(FakeHarness, AClickFollowsTheLink) {
  engine->Serve({"/a.html", "A", R"(<a id="link" href="/b.html">b</a>)", {}});
  engine->Serve({"/b.html", "", "", {}});
  webView->Navigate(runtime::FromUtf8(engine->Url("/a.html")).c_str());
  ASSERT_TRUE(AwaitCompletion());
  // Without this reset the first page's result would satisfy the next wait at once.
  last = {};
  engine->ClickLink(webView.Get(), "/b.html");
  ASSERT_TRUE(AwaitCompletion());
  EXPECT_EQ(*last.ok, TRUE);
  EXPECT_EQ(Title(), engine->Url("/b.html")) << "a page without a title shows its address";
}

TEST_F(FakeHarness, TheRefusedAddressCannotConnect) {
  webView->Navigate(runtime::FromUtf8(engine->RefusedUrl()).c_str());
  ASSERT_TRUE(AwaitCompletion());
  EXPECT_EQ(*last.ok, FALSE);
  EXPECT_EQ(last.status, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
}

TEST_F(FakeHarness, ATaughtScriptAnswers) {
  engine->TeachScript({"sum", "1 + 2", "3"});
  std::optional<std::string> json;
  webView->ExecuteScript(u"1 + 2", MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                       [&](HRESULT hr, LPCWSTR result) {
                                         EXPECT_EQ(hr, S_OK);
                                         json = runtime::ToUtf8(runtime::FromWStr(result));
                                       })
                                       .Get());
  ASSERT_TRUE(PumpUntil([&] { return json.has_value(); }, std::chrono::seconds(5)));
  // The result is JSON text, so the number arrives as the string "3".
  EXPECT_EQ(*json, "3");
}

}  // namespace
}  // namespace conformance
