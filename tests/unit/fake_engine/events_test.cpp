// Events raised by the test: the host's handlers see the values given, and
// what they write back is readable afterwards.

#include <gtest/gtest.h>

#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;
using testing::Take;

// Raises engine events by hand and checks both directions of the traffic: what the host's handler
// reads from the event arguments, and what it writes back. A test registers a handler with an add_
// method, calls the matching Raise method, then inspects the captured locals or the returned
// arguments object. Raise methods call the handlers before they return, so no pumping is needed
// there; focus changes and queued work arrive through the message loop instead and are waited for
// with PumpUntil.
class FakeEngineEvents : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(PumpPending()); }

  // Declared first so that it is destroyed last, after the view and controller references below
  // it.
  Engine engine;
  ComPtr<Controller> controller = engine.MakeController();
  ComPtr<WebView> webView = controller->webView;
};

TEST_F(FakeEngineEvents, NavigationStartingShowsTheAddressAndTakesCancel) {
  std::string seen;
  EventRegistrationToken token;
  ASSERT_EQ(webView->add_NavigationStarting(
                MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
                    [&](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
                      // The ComPtr holds the concrete WebView, so it is cast to the interface the
                      // handler receives before the two pointers are compared.
                      EXPECT_EQ(sender, static_cast<ICoreWebView2*>(webView.Get()));
                      LPWSTR uri = nullptr;
                      EXPECT_EQ(args->get_Uri(&uri), S_OK);
                      seen = Take(uri);
                      // A BOOL is an integer, so a host may pass something other than 1. The value
                      // -1 must come back as TRUE, not as -1.
                      args->put_Cancel(-1);
                    })
                    .Get(),
                &token),
            S_OK);

  // The arguments object outlives the call, which lets the test read what the handler left in it.
  auto args = webView->RaiseNavigationStarting("http://site/page");
  EXPECT_EQ(seen, "http://site/page");
  EXPECT_EQ(args->cancel, TRUE) << "any non-zero reads as true";
}

TEST_F(FakeEngineEvents, NavigationCompletedCarriesSuccessAndStatus) {
  // Both locals start with values other than the expected ones, so a handler that never ran would
  // fail the checks.
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  EventRegistrationToken token;
  webView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                       [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                         args->get_IsSuccess(&success);
                                         args->get_WebErrorStatus(&status);
                                       })
                                       .Get(),
                                   &token);
  webView->RaiseNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT);
  EXPECT_EQ(success, FALSE);
  EXPECT_EQ(status, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT);
}

TEST_F(FakeEngineEvents, HandlersWriteTheirAnswersBack) {
  // One token serves all four registrations and is overwritten each time, which is fine here
  // because no handler is removed.
  EventRegistrationToken token;
  webView->add_NewWindowRequested(MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
                                      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                        args->put_Handled(TRUE);
                                      })
                                      .Get(),
                                  &token);
  webView->add_PermissionRequested(MakeHandler<ICoreWebView2PermissionRequestedEventHandler>(
                                       [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                         COREWEBVIEW2_PERMISSION_KIND kind{};
                                         args->get_PermissionKind(&kind);
                                         // Only the camera is answered. The geolocation request
                                         // raised below goes through the same handler untouched
                                         // and so shows that an unanswered request keeps the
                                         // default state.
                                         if (kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA) {
                                           args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                         }
                                       })
                                       .Get(),
                                   &token);
  webView->add_ScriptDialogOpening(MakeHandler<ICoreWebView2ScriptDialogOpeningEventHandler>(
                                       [](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                                         LPWSTR message = nullptr;
                                         args->get_Message(&message);
                                         const std::string text = Take(message);
                                         // The answer is built from the message, not from the
                                         // prompt's default text: "name?" gives "re: name?", and
                                         // the default "x" is replaced.
                                         args->put_ResultText(runtime::FromUtf8("re: " + text).c_str());
                                         // Acceptance is recorded separately from the result text,
                                         // so the test checks both.
                                         args->Accept();
                                       })
                                       .Get(),
                                   &token);
  controller->add_AcceleratorKeyPressed(
      MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          [](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            UINT key = 0;
            args->get_VirtualKey(&key);
            // Other keys are left alone; the second key raised below, 0x41, must therefore come
            // back unhandled.
            if (key == 0x74) args->put_Handled(TRUE);
          })
          .Get(),
      &token);

  EXPECT_EQ(webView->RaiseNewWindowRequested("http://popup/")->handled, TRUE);
  EXPECT_EQ(webView->RaisePermissionRequested("http://a/", COREWEBVIEW2_PERMISSION_KIND_CAMERA)->permissionState,
            COREWEBVIEW2_PERMISSION_STATE_DENY);
  EXPECT_EQ(webView->RaisePermissionRequested("http://a/", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION)->permissionState,
            COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
  auto dialog = webView->RaiseScriptDialogOpening(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "name?", "x");
  EXPECT_TRUE(dialog->accepted);
  EXPECT_EQ(dialog->resultText, "re: name?");
  EXPECT_EQ(controller->RaiseAcceleratorKeyPressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x74)->handled, TRUE);
  EXPECT_EQ(controller->RaiseAcceleratorKeyPressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x41)->handled, FALSE);
}

// Taking a deferral keeps the request open after the handler and the raise have both returned. The
// first Complete closes it, and a second one is an error rather than a silent repeat.
TEST_F(FakeEngineEvents, APermissionAnswerCanBeDeferred) {
  ComPtr<ICoreWebView2Deferral> deferral;
  EventRegistrationToken token;
  webView->add_PermissionRequested(MakeHandler<ICoreWebView2PermissionRequestedEventHandler>(
                                       [&](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                         EXPECT_EQ(args->GetDeferral(deferral.ReleaseAndGetAddressOf()), S_OK);
                                       })
                                       .Get(),
                                   &token);
  auto args = webView->RaisePermissionRequested("http://a/", COREWEBVIEW2_PERMISSION_KIND_CAMERA);
  // Asserted rather than expected, because the lines below index the first deferral and call
  // through the pointer the handler filled in.
  ASSERT_EQ(args->deferrals.size(), 1u);
  EXPECT_FALSE(args->deferrals[0]->completed);
  EXPECT_EQ(deferral->Complete(), S_OK);
  EXPECT_TRUE(args->deferrals[0]->completed);
  EXPECT_EQ(deferral->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST_F(FakeEngineEvents, ValueEventsReportWhatTheTestGave) {
  std::string source, json;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  EventRegistrationToken token;
  webView->add_WebMessageReceived(MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
                                      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                        LPWSTR text = nullptr;
                                        args->get_Source(&text);
                                        // Take consumes the string, so the same pointer variable
                                        // can be handed to the next getter without leaking the
                                        // first one.
                                        source = Take(text);
                                        args->get_WebMessageAsJson(&text);
                                        json = Take(text);
                                      })
                                      .Get(),
                                  &token);
  webView->add_ProcessFailed(MakeHandler<ICoreWebView2ProcessFailedEventHandler>(
                                 [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                   args->get_ProcessFailedKind(&kind);
                                 })
                                 .Get(),
                             &token);

  // The message is given as JSON text and must arrive unchanged, without being parsed and written
  // out again.
  webView->RaiseWebMessageReceived("http://a/", R"({"x":1})");
  webView->RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  EXPECT_EQ(source, "http://a/");
  EXPECT_EQ(json, R"({"x":1})");
  EXPECT_EQ(kind, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
}

TEST_F(FakeEngineEvents, WebResourceRequestedHandsARequestWithHeaders) {
  std::string uri, method, header;
  EventRegistrationToken token;
  webView->add_WebResourceRequested(MakeHandler<ICoreWebView2WebResourceRequestedEventHandler>(
                                        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                          ComPtr<ICoreWebView2WebResourceRequest> request;
                                          // This ASSERT returns from the lambda only, which is
                                          // allowed because the lambda returns void; the test body
                                          // then goes on and fails on the empty strings.
                                          ASSERT_EQ(args->get_Request(request.ReleaseAndGetAddressOf()), S_OK);
                                          LPWSTR text = nullptr;
                                          request->get_Uri(&text);
                                          uri = Take(text);
                                          request->get_Method(&text);
                                          method = Take(text);
                                          ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                                          request->get_Headers(headers.ReleaseAndGetAddressOf());
                                          // Set under one spelling and read back under another, so
                                          // a lookup that compared case exactly would find
                                          // nothing.
                                          headers->SetHeader(u"X-Test", u"yes");
                                          headers->GetHeader(u"x-test", &text);
                                          header = Take(text);
                                        })
                                        .Get(),
                                    &token);
  webView->RaiseWebResourceRequested("http://a/img.png", "GET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
  EXPECT_EQ(uri, "http://a/img.png");
  EXPECT_EQ(method, "GET");
  EXPECT_EQ(header, "yes") << "header names compare without case";
}

// The token returned by add_ is what identifies the registration on removal. The title is raised
// once before and once after, so a count of 1 shows that the first raise reached the handler and
// the second did not. The view's own title still changes to "two", since raising updates it
// whether or not anybody listens.
TEST_F(FakeEngineEvents, ARemovedHandlerIsNotCalled) {
  int calls = 0;
  EventRegistrationToken token;
  auto handler =
      MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>([&](ICoreWebView2*, IUnknown*) { ++calls; });
  ASSERT_EQ(webView->add_DocumentTitleChanged(handler.Get(), &token), S_OK);
  webView->RaiseDocumentTitleChanged("one");
  EXPECT_EQ(webView->remove_DocumentTitleChanged(token), S_OK);
  webView->RaiseDocumentTitleChanged("two");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(webView->documentTitleChanged.Empty());
  EXPECT_EQ(webView->title, "two");
}

TEST_F(FakeEngineEvents, DevToolsEventsReachTheReceiverForTheirName) {
  ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
  // Asking for a receiver is what makes the name known to the view. Raising a name nobody asked
  // for returns false and leaves the handler alone, as the first raise below shows.
  ASSERT_EQ(webView->GetDevToolsProtocolEventReceiver(u"Log.entryAdded", receiver.ReleaseAndGetAddressOf()), S_OK);
  std::string json;
  EventRegistrationToken token;
  receiver->add_DevToolsProtocolEventReceived(
      MakeHandler<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
          [&](ICoreWebView2*, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
            LPWSTR text = nullptr;
            args->get_ParameterObjectAsJson(&text);
            json = Take(text);
          })
          .Get(),
      &token);
  EXPECT_FALSE(webView->RaiseDevToolsProtocolEvent("Network.requestWillBeSent", "{}"));
  EXPECT_TRUE(webView->RaiseDevToolsProtocolEvent("Log.entryAdded", R"({"entry":1})"));
  EXPECT_EQ(json, R"({"entry":1})");
}

TEST_F(FakeEngineEvents, MoveFocusRaisesGotFocusLaterOnlyWhenFocusMoves) {
  int got = 0;
  EventRegistrationToken token;
  controller->add_GotFocus(
      MakeHandler<ICoreWebView2FocusChangedEventHandler>([&](ICoreWebView2Controller*, IUnknown*) { ++got; }).Get(),
      &token);
  ASSERT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
  EXPECT_EQ(got, 0) << "not inside the call";
  // Waiting for the exact count rather than a fixed time ends the wait as soon as the queued event
  // has run.
  ASSERT_TRUE(PumpUntil([&] { return got == 1; }));
  EXPECT_TRUE(controller->focused);

  // The controller already has the focus, so a different reason must not produce another event.
  controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT);
  // A wrongly queued event would only show up after pumping; without this the count below would
  // hold for the wrong reason.
  PumpPending();
  EXPECT_EQ(got, 1) << "focus was already there";
}

TEST_F(FakeEngineEvents, QueuedRaisesRunFromTheMessageLoop) {
  int failures = 0;
  EventRegistrationToken token;
  webView->add_ProcessFailed(
      MakeHandler<ICoreWebView2ProcessFailedEventHandler>([&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
        ++failures;
      }).Get(),
      &token);
  // The closure captures its own reference to the view, so it does not depend on the fixture's
  // member when the message loop gets to it.
  webView->Queue(
      [view = webView] { view->RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); });
  // Nothing has been pumped yet, so the queued raise must not have run.
  EXPECT_EQ(failures, 0);
  ASSERT_TRUE(PumpUntil([&] { return failures == 1; }));
}

TEST_F(FakeEngineEvents, AFailingHandlerDoesNotStopTheOthers) {
  int second = 0;
  EventRegistrationToken token;
  // The throwing handler is registered first; if its failure ended the round, the second handler
  // would never be counted. The return type is spelled out because a body that only throws would
  // be deduced as void.
  webView->add_HistoryChanged(MakeHandler<ICoreWebView2HistoryChangedEventHandler>(
                                  [](ICoreWebView2*, IUnknown*) -> HRESULT { throw 1; })
                                  .Get(),
                              &token);
  webView->add_HistoryChanged(
      MakeHandler<ICoreWebView2HistoryChangedEventHandler>([&](ICoreWebView2*, IUnknown*) { ++second; }).Get(), &token);
  // The exception must not come out of this call either, or the test would end here.
  webView->RaiseHistoryChanged();
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace fake_engine
