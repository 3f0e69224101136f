// What only the real engine can show: bytes that reach the server, images
// of the page, the protocol passed through, settings taking effect on the
// page, the browser or a renderer dying, and several views side by side.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "runtime/com/memory_stream.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/support/processes.h"

namespace conformance {
namespace {

using namespace std::chrono_literals;

// Drives a live browser through the view's interfaces and checks what comes back as events, script
// values, window state or process exits. Done carries a completion's outcome to the test, and
// RunScript wraps the usual round trip of starting a script and pumping messages until it answers.
// Completions and events are delivered while messages are pumped, so tests start an action, pump
// until a condition holds, and only then compare. The RealEngine fixture adds a host window for
// tests that need the view to have a window of its own, and takes it down after the test.
struct Done {
  bool done = false;
  HRESULT result = S_OK;
  std::string json;
};

// Runs the script and waits for its completion.
Done RunScript(ICoreWebView2* webView, const std::string& script, std::chrono::milliseconds timeout = 15s) {
  Done outcome;
  const std::u16string text = runtime::FromUtf8(script);
  const HRESULT hr = webView->ExecuteScript(
      text.c_str(), MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT error, LPCWSTR json) {
                      outcome.done = true;
                      outcome.result = error;
                      // A null result becomes an empty string, as std::string cannot be built from
                      // null.
                      outcome.json = json ? runtime::ToUtf8(json) : std::string();
                      return S_OK;
                    }).Get());
  // A refused call is reported as done with the call's own error, so there is no wait for a
  // completion.
  if (FAILED(hr)) {
    outcome.done = true;
    outcome.result = hr;
    return outcome;
  }
  // The wait's result is not checked here: after a timeout done is still false and json is empty,
  // which callers see in what is returned.
  PumpUntil([&] { return outcome.done; }, timeout);
  return outcome;
}

// Collects the kind of every ProcessFailed the view raises.
void RecordProcessFailures(ICoreWebView2* webView, std::vector<int>* kinds) {
  // The token is dropped, so the handler stays registered for as long as the view lives and
  // `kinds` has to remain valid while messages are pumped.
  EventRegistrationToken token;
  webView->add_ProcessFailed(MakeHandler<ICoreWebView2ProcessFailedEventHandler>(
                                 [kinds](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                   COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                   args->get_ProcessFailedKind(&kind);
                                   kinds->push_back(kind);
                                 })
                                 .Get(),
                             &token);
}

// A test that sets host_, directly or through ViewInHost, leaves closing the window to TearDown.
class RealEngine : public EngineConformance {
 protected:
  void TearDown() override {
    // Tests without a host window leave controller_ to the base class. With one, the view is
    // closed first, while its parent window still exists.
    if (host_) {
      controller_->Close();
      DestroyWindow(host_);
    }
    EngineConformance::TearDown();
  }

  // Puts the view in a host window of the given size; the view's own window.
  HWND ViewInHost(LONG width, LONG height) {
    WindowCreateParams host;
    host.className = u"Host";
    host.bounds = RECT{0, 0, width, height};
    host.visible = true;
    host_ = CreateWindowW(host);
    // The handle goes into host_ before any check, so TearDown destroys the window even when a
    // later step here fails.
    if (host_ == 0 || FAILED(controller_->put_ParentWindow(host_)) ||
        FAILED(controller_->put_Bounds(RECT{0, 0, width, height}))) {
      return 0;
    }
    const std::vector<HWND> children = GetChildWindows(host_);
    // Exactly one child is expected, the view's window. No child, or several, gives 0, the same
    // value as a failed step above, so callers need a single check.
    return children.size() == 1 ? children[0] : 0;
  }

  HWND host_ = 0;
};

TEST_F(RealEngine, CapturePreviewWritesTheImageIntoTheStream) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  struct Case {
    COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format;
    // The hex escape in "\x89PNG" ends at the P, which is no hex digit; a following letter from A
    // to F would be read as part of the number.
    std::string signature;
  };
  for (const Case& c : {Case{COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, "\x89PNG"},
                        Case{COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG, "\xFF\xD8\xFF"}}) {
    // A new stream for each format, so the JPEG's bytes cannot mix with the PNG's.
    ComPtr<IStream> stream = runtime::CreateMemoryStream();
    Done outcome;
    ASSERT_EQ(webView_->CapturePreview(c.format, stream.Get(),
                                       MakeHandler<ICoreWebView2CapturePreviewCompletedHandler>([&](HRESULT hr) {
                                         outcome.done = true;
                                         outcome.result = hr;
                                         return S_OK;
                                       }).Get()),
              S_OK);
    ASSERT_TRUE(PumpUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.result, S_OK);
    // Goes back to the beginning, so the read does not depend on where the capture left the
    // stream's position.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    char head[4] = {};
    ULONG read = 0;
    stream->Read(head, sizeof head, &read);
    // Compares as many bytes as the signature has: four for PNG, three for JPEG. A longer
    // signature would need a larger `head`.
    EXPECT_EQ(std::string(head, c.signature.size()), c.signature);
  }
  // A missing stream is refused by the call itself, so no completion handler is needed to see the
  // error.
  EXPECT_EQ(webView_->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, nullptr, nullptr), E_INVALIDARG);
}

// Addresses keep their fragment everywhere the engine reports them, and a
// navigation inside the document (a fragment link, pushState) changes only
// the source and the history, as the engine documents.
TEST_F(RealEngine, FragmentsAreKeptAndSameDocumentNavigationsChangeOnlySourceAndHistory) {
  engine_->Serve({"/long.html", "Long", "<a id=\"link\" href=\"#end\">down</a><p id=\"end\">end</p>", {}});
  // One entry for each SourceChanged: true for a new document, false for a move inside the current
  // one.
  std::vector<bool> newDocument;
  EventRegistrationToken token;
  webView_->add_SourceChanged(MakeHandler<ICoreWebView2SourceChangedEventHandler>(
                                  [&](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs* args) {
                                    BOOL isNew = FALSE;
                                    args->get_IsNewDocument(&isNew);
                                    newDocument.push_back(isNew != FALSE);
                                  })
                                  .Get(),
                              &token);
  const std::string start = engine_->Url("/long.html#start");
  // Marks how many events were recorded so far; searches starting here ignore what earlier
  // navigations raised.
  std::size_t before = events_.size();
  ASSERT_TRUE(NavigateAndWait(start));
  // IndexOf gives -1 for an event that is missing, so this has to hold before the result is used
  // as an index below.
  ASSERT_GE(IndexOf("NavigationStarting", before), 0);
  EXPECT_EQ(events_[IndexOf("NavigationStarting", before)].detail, start);
  EXPECT_EQ(Source(), start);
  ASSERT_FALSE(newDocument.empty());
  EXPECT_TRUE(newDocument.back());

  struct Case {
    const char* name;
    std::string script;
    std::string source;
  };
  // The cases run one after the other in the same document. The relative 'pushed.html#p' resolves
  // against /long.html to /pushed.html#p; pushState changes the address without loading that page.
  const Case cases[] = {
      {"fragment link", "document.getElementById('link').click()", engine_->Url("/long.html#end")},
      {"location.hash", "location.hash = 'again'", engine_->Url("/long.html#again")},
      {"history.pushState", "history.pushState({}, '', 'pushed.html#p')", engine_->Url("/pushed.html#p")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    before = events_.size();
    const std::size_t sources = newDocument.size();
    ASSERT_TRUE(RunScript(webView_.Get(), c.script).done);
    // Waits for the address and the history event together, so the test does not depend on which
    // of them shows first.
    ASSERT_TRUE(PumpUntil([&] { return Source() == c.source && IndexOf("HistoryChanged", before) >= 0; }))
        << Source();
    // Without a new entry the next line would judge an older SourceChanged.
    ASSERT_GT(newDocument.size(), sources);
    EXPECT_FALSE(newDocument.back()) << "the same document";
    // The three checks for -1 hold that the document was not loaded again: no start, no content
    // and no completion since `before`.
    EXPECT_EQ(IndexOf("NavigationStarting", before), -1);
    EXPECT_EQ(IndexOf("ContentLoading", before), -1);
    EXPECT_EQ(IndexOf("NavigationCompleted", before), -1);
  }
  BOOL canGoBack = FALSE;
  webView_->get_CanGoBack(&canGoBack);
  // The navigations inside the document added history entries, so there is something to go back
  // to.
  EXPECT_TRUE(canGoBack);
  // The handler writes to the local vector, so it is removed before that goes out of scope.
  webView_->remove_SourceChanged(token);
}

TEST_F(RealEngine, ARequestsMethodBodyAndHeadersReachTheServer) {
  // Requests are created through the environment's second interface, while the view's second
  // interface navigates with them.
  auto environment = engine_->Environment().As<ICoreWebView2Environment2>();
  ASSERT_TRUE(environment);
  const std::string body = "name=value&x=1";
  ComPtr<IStream> data = runtime::CreateMemoryStream(body.data(), body.size());
  const std::u16string url = runtime::FromUtf8(engine_->Url("/echo"));
  ComPtr<ICoreWebView2WebResourceRequest> request;
  ASSERT_EQ(environment->CreateWebResourceRequest(url.c_str(), u"POST", data.Get(),
                                                  u"X-Vuv: sent\r\nContent-Type: application/x-www-form-urlencoded",
                                                  request.ReleaseAndGetAddressOf()),
            S_OK);
  auto webView2 = webView_.As<ICoreWebView2_2>();
  const std::size_t before = events_.size();
  ASSERT_EQ(webView2->NavigateWithWebResourceRequest(request.Get()), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  // The /echo page shows what the server received: the method as its title, the body and the
  // header in elements of their own.
  EXPECT_EQ(Title(), "POST");
  EXPECT_EQ(RunScript(webView_.Get(), "document.getElementById('body').textContent").json, "\"" + body + "\"");
  EXPECT_EQ(RunScript(webView_.Get(), "document.getElementById('header').textContent").json, "\"sent\"");

  ComPtr<ICoreWebView2WebResourceRequest> bad;
  // A header line without a colon is refused when the request is created, before any navigation.
  EXPECT_EQ(environment->CreateWebResourceRequest(url.c_str(), u"GET", nullptr, u"no colon here",
                                                  bad.ReleaseAndGetAddressOf()),
            E_INVALIDARG);
}

TEST_F(RealEngine, DevToolsMethodsAndEventsPassThrough) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  auto webView2 = webView_.As<ICoreWebView2_2>();
  struct Case {
    const char* name;
    const char16_t* method;
    const char16_t* params;
    // Failures show at two stages: callResult is what the call itself returns, `succeeds` is
    // whether the completion later reports success. An unknown method passes the first stage and
    // fails the second, with the error's JSON; malformed parameters fail the first.
    HRESULT callResult;
    bool succeeds;
    std::string contains;
  };
  const Case cases[] = {
      {"a method's result", u"Runtime.evaluate", u"{\"expression\":\"6*7\",\"returnByValue\":true}", S_OK, true,
       "42"},
      {"an unknown method", u"Nothing.here", u"{}", S_OK, false, "\"code\""},
      {"parameters that are not JSON", u"Runtime.evaluate", u"{oops", E_INVALIDARG, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Done outcome;
    const HRESULT hr = webView2->CallDevToolsProtocolMethod(
        c.method, c.params,
        MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([&](HRESULT error, LPCWSTR json) {
          outcome.done = true;
          outcome.result = error;
          outcome.json = json ? runtime::ToUtf8(json) : std::string();
          return S_OK;
        }).Get());
    ASSERT_EQ(hr, c.callResult);
    // A refused call has no completion to wait for.
    if (FAILED(hr)) continue;
    ASSERT_TRUE(PumpUntil([&] { return outcome.done; }));
    EXPECT_EQ(SUCCEEDED(outcome.result), c.succeeds);
    EXPECT_NE(outcome.json.find(c.contains), std::string::npos) << outcome.json;
  }

  ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
  // The receiver is bound to one event name, and handlers are then added to the receiver instead
  // of the view.
  ASSERT_EQ(webView_->GetDevToolsProtocolEventReceiver(u"Runtime.consoleAPICalled", receiver.ReleaseAndGetAddressOf()),
            S_OK);
  std::vector<std::string> received;
  EventRegistrationToken token;
  ASSERT_EQ(receiver->add_DevToolsProtocolEventReceived(
                MakeHandler<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
                    [&](ICoreWebView2*, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
                      LPWSTR json = nullptr;
                      args->get_ParameterObjectAsJson(&json);
                      received.push_back(Text(json));
                      return S_OK;
                    })
                    .Get(),
                &token),
            S_OK);
  // The host's session is its own: it enables the events' domain itself.
  Done enabled;
  // Sent after the handler is registered, so events that start with the domain find it in place.
  ASSERT_EQ(webView2->CallDevToolsProtocolMethod(
                u"Runtime.enable", u"{}",
                MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([&](HRESULT error, LPCWSTR) {
                  enabled.done = true;
                  enabled.result = error;
                }).Get()),
            S_OK);
  ASSERT_TRUE(PumpUntil([&] { return enabled.done; }));
  // Checked before logging: if the domain were not enabled, the wait for the message would fail
  // without showing why.
  ASSERT_EQ(enabled.result, S_OK);
  RunScript(webView_.Get(), "console.log('from the page')");
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_NE(received[0].find("from the page"), std::string::npos) << received[0];
  receiver->remove_DevToolsProtocolEventReceived(token);
  RunScript(webView_.Get(), "console.log('unheard')");
  // The condition never holds, so this pumps for the full 200 ms and gives an unwanted event time
  // to arrive before the count is checked.
  PumpUntil([] { return false; }, 200ms);
  EXPECT_EQ(received.size(), 1u) << "a removed handler was called";
}

TEST_F(RealEngine, SettingsAndBoundsTakeEffectOnThePage) {
  // Served without a title of its own, so the title tells whether the script ran.
  engine_->Serve({"/scripted.html", "", "<script>document.title = 'ran'</script>", {}});
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
  auto settings2 = settings.As<ICoreWebView2Settings2>();
  ASSERT_TRUE(settings2);

  // Set before navigating, so that the request for /echo already carries it and the page can show
  // it.
  ASSERT_EQ(settings2->put_UserAgent(u"VuvTest/1.0"), S_OK);
  LPWSTR agent = nullptr;
  settings2->get_UserAgent(&agent);
  EXPECT_EQ(Text(agent), "VuvTest/1.0");
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/echo")));
  EXPECT_EQ(RunScript(webView_.Get(), "document.getElementById('agent').textContent").json, "\"VuvTest/1.0\"");

  ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 640, 480}), S_OK);
  // The bounds run from 0 to 640, and the page sees that width as its own.
  EXPECT_EQ(RunScript(webView_.Get(), "window.innerWidth").json, "640");
  // The rectangle is given by its edges, not by a size: from left 10 to right 0 the width would be
  // -10, which is refused.
  EXPECT_EQ(controller_->put_Bounds(RECT{10, 10, 0, 0}), E_INVALIDARG);

  ASSERT_TRUE(NavigateAndWait(engine_->Url("/scripted.html")));
  EXPECT_EQ(Title(), "ran");
  // Switched off before the next navigation; the page already shown has run its script.
  ASSERT_EQ(settings->put_IsScriptEnabled(FALSE), S_OK);
  // The query makes this a different address from the one loaded above, so the old document cannot
  // pass for the new one.
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/scripted.html?off")));
  // With no title from the markup or the script, the page's address serves as its title.
  EXPECT_EQ(Title(), engine_->Url("/scripted.html?off")) << "the page's script ran with scripts off";
}

TEST_F(RealEngine, AKilledBrowserFailsWhatIsPendingAndRaisesProcessFailed) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  std::vector<int> kinds;
  RecordProcessFailures(webView_.Get(), &kinds);
  Done pending;
  // The endless loop cannot complete by itself, so this completion can only come from the engine
  // giving up on it.
  webView_->ExecuteScript(u"for (;;) {}", MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                              [&](HRESULT error, LPCWSTR) {
                                                pending.done = true;
                                                pending.result = error;
                                                return S_OK;
                                              })
                                              .Get());
  const std::vector<pid_t> browsers = Children();
  // Makes sure that the one child about to be killed is the browser.
  ASSERT_EQ(browsers.size(), 1u);
  ASSERT_EQ(kill(browsers[0], SIGKILL), 0);
  // The failed completion and the event may come in either order, so both are awaited.
  ASSERT_TRUE(PumpUntil([&] { return pending.done && !kinds.empty(); }, 15s)) << "nothing ended";
  EXPECT_TRUE(FAILED(pending.result));
  // Compares the whole list: the browser's exit is reported once, with no separate report for the
  // renderer that went with it.
  EXPECT_EQ(kinds, std::vector<int>{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED});
  EXPECT_EQ(webView_->Navigate(u"http://127.0.0.1/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  // A killed child stays in the process table until its parent waits for it, so an empty list
  // means the engine collected it.
  EXPECT_TRUE(PumpUntil([] { return Children().empty(); }, 10s)) << "the browser was not reaped";
}

TEST_F(RealEngine, ACrashedRendererRaisesProcessFailed) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  std::vector<int> kinds;
  RecordProcessFailures(webView_.Get(), &kinds);
  // No completion is passed, because the test watches only for the event.
  webView_.As<ICoreWebView2_2>()->CallDevToolsProtocolMethod(u"Page.crash", u"{}", nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !kinds.empty(); }));
  EXPECT_EQ(kinds[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
}

TEST_F(RealEngine, ViewsOfOneEnvironmentKeepToThemselves) {
  ComPtr<ICoreWebView2Controller> other = engine_->CreateController();
  ASSERT_TRUE(other);
  ComPtr<ICoreWebView2> otherView;
  other->get_CoreWebView2(otherView.ReleaseAndGetAddressOf());
  int otherCompleted = 0;
  EventRegistrationToken token;
  otherView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                         [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                           ++otherCompleted;
                                           return S_OK;
                                         })
                                         .Get(),
                                     &token);
  const std::u16string b = runtime::FromUtf8(engine_->Url("/untitled.html"));
  // Not awaited, so the two views' navigations are under way at the same time and a mix-up between
  // them could show.
  ASSERT_EQ(otherView->Navigate(b.c_str()), S_OK);
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  // Counts completions on the other view only; its handler is not registered on the first view.
  ASSERT_TRUE(PumpUntil([&] { return otherCompleted == 1; }));
  EXPECT_EQ(Source(), engine_->Url("/a.html"));
  LPWSTR source = nullptr;
  otherView->get_Source(&source);
  EXPECT_EQ(Text(source), engine_->Url("/untitled.html"));
  EXPECT_EQ(RunScript(webView_.Get(), "document.title").json, "\"A\"");
  EXPECT_EQ(RunScript(otherView.Get(), "document.title").json, "\"\"");
  other->Close();
  // A reference kept past Close still accepts calls, but they are refused as an invalid state.
  EXPECT_EQ(otherView->Navigate(b.c_str()), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_TRUE(NavigateAndWait(engine_->Url("/b.html"))) << "closing one view disturbed the other";
}

// The view's window inside the host's window takes mouse and keyboard input
// for the page: a click on a button, typed text (non-ASCII too), and the
// browser's own keys offered to the host first.
// Registers `letGo` for one of the view's events.
template <class Handler>
void WhenRaised(HRESULT (ICoreWebView2::*add)(Handler*, EventRegistrationToken*), ICoreWebView2* view,
                std::function<void()> letGo) {
  EventRegistrationToken token;
  // Handler is deduced from the `add` member pointer, and the lambda's auto* parameters fit
  // whatever sender and arguments that event has. `letGo` is captured by value, so the handler
  // does not depend on the caller's function object.
  ASSERT_EQ((view->*add)(MakeHandler<Handler>([letGo](auto*, auto*) { letGo(); }).Get(), &token), S_OK);
}

// A host may let a view go from inside any of its events: the engine ends it
// there and touches it no more (a sanitizer build sees any use after that).
TEST_F(RealEngine, AViewLetGoInsideItsOwnEventEndsThere) {
  using Register = std::function<void(ICoreWebView2*, std::function<void()>)>;
  struct Case {
    const char* event;
    // Each event has its own handler type; wrapping WhenRaised in one function type lets them
    // share a table.
    Register whenRaised;
  };
  const Case cases[] = {
      {"SourceChanged", [](ICoreWebView2* v, std::function<void()> f) { WhenRaised(&ICoreWebView2::add_SourceChanged, v, f); }},
      {"ContentLoading", [](ICoreWebView2* v, std::function<void()> f) { WhenRaised(&ICoreWebView2::add_ContentLoading, v, f); }},
      {"HistoryChanged", [](ICoreWebView2* v, std::function<void()> f) { WhenRaised(&ICoreWebView2::add_HistoryChanged, v, f); }},
      {"DocumentTitleChanged",
       [](ICoreWebView2* v, std::function<void()> f) { WhenRaised(&ICoreWebView2::add_DocumentTitleChanged, v, f); }},
      {"NavigationCompleted",
       [](ICoreWebView2* v, std::function<void()> f) { WhenRaised(&ICoreWebView2::add_NavigationCompleted, v, f); }},
  };
  const std::u16string address = runtime::FromUtf8(engine_->Url("/a.html"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Each case needs a controller of its own, because its event closes and releases it.
    ComPtr<ICoreWebView2Controller> controller = engine_->CreateController();
    ASSERT_TRUE(controller);
    ComPtr<ICoreWebView2> view;
    ASSERT_EQ(controller->get_CoreWebView2(view.GetAddressOf()), S_OK);
    bool raised = false;
    // Captures by reference, so the test's own variables are cleared inside the event. Once it
    // returns, the test holds neither the controller nor the view.
    c.whenRaised(view.Get(), [&] {
      raised = true;
      controller->Close();
      controller = nullptr;
      view = nullptr;
    });
    ASSERT_EQ(view->Navigate(address.c_str()), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return raised; }));
    // What the engine still had under way for the view comes and goes.
    PumpUntil([] { return false; }, 300ms);
  }

  // The same for a controller let go inside its focus event.
  ComPtr<ICoreWebView2Controller> controller = engine_->CreateController();
  ASSERT_TRUE(controller);
  bool focused = false;
  EventRegistrationToken token;
  ASSERT_EQ(controller->add_GotFocus(MakeHandler<ICoreWebView2FocusChangedEventHandler>([&](auto*, auto*) {
                                       focused = true;
                                       // There is no Close here: dropping the test's reference is
                                       // the whole step, unlike in the cases above.
                                       controller = nullptr;
                                     }).Get(),
                                     &token),
            S_OK);
  ASSERT_EQ(controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return focused; }));

  // And inside a key the host is offered first, while the view's window
  // handles the key.
  controller = engine_->CreateController();
  ASSERT_TRUE(controller);
  WindowCreateParams host;
  host.className = u"Host";
  host.bounds = RECT{0, 0, 200, 200};
  host.visible = true;
  // Kept in the fixture's member, so TearDown destroys this window as well.
  host_ = CreateWindowW(host);
  ASSERT_EQ(controller->put_ParentWindow(host_), S_OK);
  const std::vector<HWND> children = GetChildWindows(host_);
  ASSERT_EQ(children.size(), 1u);
  bool offered = false;
  ASSERT_EQ(controller->add_AcceleratorKeyPressed(
                MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>([&](auto*, auto*) {
                  offered = true;
                  controller->Close();
                  controller = nullptr;
                }).Get(),
                &token),
            S_OK);
  // Sent to the view's own window, the host's only child, because that window offers the key to
  // the host.
  runtime::InjectInput(children[0], WM_KEYDOWN, VK_F1, 0);
  ASSERT_TRUE(PumpUntil([&] { return offered; }));
  PumpUntil([] { return false; }, 300ms);

  // The environment and its other view go on.
  EXPECT_TRUE(NavigateAndWait(engine_->Url("/b.html")));
}

TEST_F(RealEngine, InputToTheViewsWindowReachesThePage) {
  // Fixed positions let the test aim by numbers: the button covers x 10 to 110 and y 10 to 50, the
  // text field x 10 to 210 and y 100 to 130, leaving borders aside. The script records every key
  // code the page sees.
  engine_->Serve({"/input.html", "",
                  "<button id=\"b\" style=\"position:absolute;left:10px;top:10px;width:100px;height:40px\" "
                  "onclick=\"document.title='clicked'\">press</button>"
                  "<input id=\"t\" style=\"position:absolute;left:10px;top:100px;width:200px;height:30px\">"
                  "<script>window.keys = []; addEventListener('keydown', e => keys.push(e.keyCode));</script>",
                  {}});
  // The host is larger than the page's controls, so all the points used below lie inside the view.
  const HWND view = ViewInHost(800, 600);
  ASSERT_NE(view, HWND{0}) << "the view has no window of its own";
  int gotFocus = 0;
  std::vector<UINT> accelerators;
  EventRegistrationToken token;
  controller_->add_GotFocus(MakeHandler<ICoreWebView2FocusChangedEventHandler>(
                                [&](ICoreWebView2Controller*, IUnknown*) { ++gotFocus; })
                                .Get(),
                            &token);
  controller_->add_AcceleratorKeyPressed(
      MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          [&](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            UINT key = 0;
            COREWEBVIEW2_KEY_EVENT_KIND kind{};
            args->get_VirtualKey(&key);
            args->get_KeyEventKind(&kind);
            // Key releases raise the event too; leaving them out keeps the list to one entry for
            // each press.
            if (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) accelerators.push_back(key);
            // Marks the key as taken by the host, which is what keeps it from the page.
            args->put_Handled(TRUE);
          })
          .Get(),
      &token);
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/input.html")));

  // The point (50, 30) lies within the button. A click needs both the press and the release there.
  runtime::InjectInput(view, WM_LBUTTONDOWN, 1, MAKELPARAM(50, 30));
  runtime::InjectInput(view, WM_LBUTTONUP, 0, MAKELPARAM(50, 30));
  ASSERT_TRUE(PumpUntil([&] { return Title() == "clicked"; })) << "the click did not reach the button";
  EXPECT_TRUE(PumpUntil([&] { return gotFocus == 1; })) << "a click gives the view the focus";

  // The point (60, 115) lies within the text field, so this click puts the caret there and the
  // characters below have somewhere to go.
  runtime::InjectInput(view, WM_LBUTTONDOWN, 1, MAKELPARAM(60, 115));
  runtime::InjectInput(view, WM_LBUTTONUP, 0, MAKELPARAM(60, 115));
  // A character beyond 16 bits comes in two halves and lands whole; a lone
  // second half is no text.
  for (char16_t c : std::u16string(u"h\u00e9\xDE00\U0001F600")) runtime::InjectInput(view, WM_CHAR, c, 0);
  EXPECT_TRUE(PumpUntil([&] {
    return RunScript(webView_.Get(), "document.getElementById('t').value").json == "\"h\u00e9\U0001F600\"";
  })) << RunScript(webView_.Get(), "document.getElementById('t').value").json;

  // Control+A goes to the host, which keeps it; a plain key reaches the page.
  runtime::InjectInput(view, WM_KEYDOWN, 0x11, 0);
  // Control is still down from the line above, which makes this a shortcut and not plain text.
  runtime::InjectInput(view, WM_KEYDOWN, 'A', 0);
  runtime::InjectInput(view, WM_KEYUP, 'A', 0);
  // Control is released before B is pressed; otherwise B would be a shortcut as well.
  runtime::InjectInput(view, WM_KEYUP, 0x11, 0);
  runtime::InjectInput(view, WM_KEYDOWN, 'B', 0);
  runtime::InjectInput(view, WM_KEYUP, 'B', 0);
  // B was sent after A, so once the page has seen 66, the code of B, an A let through would have
  // been recorded too. The check for 65 below relies on that order.
  ASSERT_TRUE(PumpUntil([&] { return RunScript(webView_.Get(), "keys.includes(66)").json == "true"; }));
  // Neither Control alone nor the plain B is offered to the host.
  EXPECT_EQ(accelerators, std::vector<UINT>{'A'});
  EXPECT_EQ(RunScript(webView_.Get(), "keys.includes(65)").json, "false") << "a handled key reached the page";
}

// The pointer's shape follows what lies under it: the page's cursor styles,
// and where the style says "auto", what the browser itself shows.
TEST_F(RealEngine, ThePointersShapeFollowsThePage) {
  // Nothing but the page lies at its origin, where the browser may put the
  // pointer before any move.
  engine_->Serve({"/cursor.html", "",
                  "<style>body > * { position: absolute; width: 100px; height: 40px; margin: 0 }</style>"
                  "<a href=\"/x\" style=\"left:0;top:20px\">link</a>"
                  "<input style=\"left:0;top:70px\">"
                  "<div style=\"left:0;top:120px;cursor:wait\"></div>"
                  "<div style=\"left:0;top:170px;cursor:url(nothing.png) 2 2, move\"></div>"
                  "<div style=\"left:0;top:220px;font:20px sans-serif\">words</div>"
                  "<div style=\"left:0;top:270px;cursor:crosshair\"><a href=\"/y\">in</a></div>",
                  {}});
  // The host window gives the view a window of its own, which both receives the mouse moves and
  // carries the shape being checked.
  const HWND view = ViewInHost(400, 400);
  ASSERT_NE(view, HWND{0});
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/cursor.html")));
  // Checked before any move is sent, as the starting point for the cases.
  EXPECT_EQ(GetWindowCursor(view), "default");

  struct Case {
    const char* place;
    int x;
    int y;
    const char* shape;
  };
  // Each box is 100 by 40, so a point is its top plus a few pixels: the link starts at y 20 and is
  // tried at 30. The image cursor names a picture that is not there, so "move" applies. At (90,
  // 255) the point is inside the words' box but off the words. Ending on the link leaves "pointer"
  // for the check after the loop.
  for (const Case& c : {Case{"a link", 10, 30, "pointer"}, Case{"a text field", 10, 80, "text"},
                        Case{"a styled box", 10, 130, "wait"}, Case{"an image cursor's fallback", 10, 180, "move"},
                        Case{"text", 12, 235, "text"}, Case{"beside the text", 90, 255, "default"},
                        Case{"a styled box beside its link", 80, 285, "crosshair"}, Case{"nothing", 300, 350, "default"},
                        Case{"a link again", 10, 30, "pointer"}}) {
    SCOPED_TRACE(c.place);
    runtime::InjectInput(view, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    // The shape changes some time after the move, so it is awaited and not read at once.
    EXPECT_TRUE(PumpUntil([&] { return GetWindowCursor(view) == c.shape; })) << "shape is " << GetWindowCursor(view);
  }
  // A script calling the engine's binding with something that is no shape
  // changes nothing.
  RunScript(webView_.Get(), "__vuvEngineCursor('url(evil.png)'); __vuvEngineCursor('x'.repeat(100)); 1");
  // The pointer is still over the link, so "pointer" stays the right shape and anything else would
  // have come from the script.
  runtime::InjectInput(view, WM_MOUSEMOVE, 0, MAKELPARAM(10, 30));
  // Pumps for the full half second, so a wrong shape has time to arrive.
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(GetWindowCursor(view), "pointer");
}

// Two environments are two browsers: each keeps its own pages, and ending
// one leaves the other working.
TEST_F(RealEngine, EnvironmentsSideBySideKeepApart) {
  // A second engine with an environment and served pages of its own; /other.html is registered
  // there and not with engine_.
  auto second = MakeEngineUnderTest();
  second->Serve({"/other.html", "Other", "<p>other</p>", {}});
  ComPtr<ICoreWebView2Controller> otherController = second->CreateController();
  ASSERT_TRUE(otherController);
  ComPtr<ICoreWebView2> otherView;
  otherController->get_CoreWebView2(otherView.ReleaseAndGetAddressOf());
  int otherCompleted = 0;
  EventRegistrationToken token;
  otherView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                         [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                           ++otherCompleted;
                                         })
                                         .Get(),
                                     &token);
  const std::u16string other = runtime::FromUtf8(second->Url("/other.html"));
  // Started before the first view's navigation and not awaited, so both browsers load at the same
  // time.
  ASSERT_EQ(otherView->Navigate(other.c_str()), S_OK);
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ASSERT_TRUE(PumpUntil([&] { return otherCompleted == 1; }));
  // Each view is asked for its title only after both loads are done, so a page that landed in the
  // wrong browser would show here.
  EXPECT_EQ(RunScript(otherView.Get(), "document.title").json, "\"Other\"");
  EXPECT_EQ(RunScript(webView_.Get(), "document.title").json, "\"A\"");

  // Taken down from the inside out: the controller is closed, the references are released, and the
  // engine that made them goes last.
  otherController->Close();
  otherView.Reset();
  otherController.Reset();
  second.reset();
  // A full navigation needs the first browser and its server still running, which a look at old
  // state would not prove.
  EXPECT_TRUE(NavigateAndWait(engine_->Url("/b.html"))) << "ending one environment disturbed the other";
  EXPECT_EQ(Title(), "B");
}

}  // namespace
}  // namespace conformance
