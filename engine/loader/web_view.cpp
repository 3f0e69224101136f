/*
 * Runs one web view by sending DevTools protocol commands to a browser, mostly by passing each
 * host call to the member that owns the subject. Start creates a target, attaches the engine's
 * session and the host's to it, and reports once both are ready. Calls that need a live page ask
 * Usable first, while simple getters read state kept on this side. Close and OnBrowserGone set
 * closed_ and gone_, which Usable and the raising of process failures consult. Methods that
 * convert text or allocate mostly do so in a try block, so that an exception becomes E_OUTOFMEMORY
 * instead of crossing the COM boundary.
 */
#include "engine/loader/web_view.h"

#include <utility>

#include "engine/loader/com_strings.h"
#include "engine/loader/devtools_event_receiver.h"
#include "engine/loader/environment.h"
#include "engine/loader/event_args.h"
#include "engine/loader/host_handlers.h"
#include "engine/loader/script_result.h"
#include "engine/loader/settings.h"
#include "engine/loader/web_resource_request.h"
#include "runtime/window/messages.h"
#include "runtime/window/print_dialog.h"

namespace engine::loader {

namespace {



// A scheme, a colon and something after it. Checked by hand: a regular
// expression recurses once per character and overflows the stack on a long
// address (a large data address, say).
bool HasScheme(const std::string& uri) {
  // Plain ASCII ranges, so the locale has no say in what counts as a letter.
  const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (uri.empty() || !isAlpha(uri[0])) return false;
  // For "about:blank" i stops at 5, on the colon, and 6 < 11 leaves something after it. For "a:" i
  // stops at 1, and 2 < 2 fails.
  std::size_t i = 1;
  while (i < uri.size() && (isAlpha(uri[i]) || isDigit(uri[i]) || uri[i] == '+' || uri[i] == '.' || uri[i] == '-')) ++i;
  // After the colon something, and no line break.
  return i + 1 < uri.size() && uri[i] == ':' && uri.find_first_of("\r\n", i + 1) == std::string::npos;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here, so
// environment_ has to be declared ahead of those whose arguments dereference it. The lambdas read
// navigation_, emulation_ and scriptDialogs_ only when they are called, so they may be handed to
// members built earlier than those. The view registers with the environment last, once its members
// exist.
WebView::WebView(ComPtr<Environment> environment)
    : environment_(std::move(environment)),
      connection_(environment_->connection()),
      events_(static_cast<ICoreWebView2*>(this)),
      session_(connection_, static_cast<ICoreWebView2*>(this)),
      fetch_(session_),
      navigation_(session_, events_, fetch_),
      hostObjects_(session_, fetch_),
      resourceFilters_(events_, fetch_),
      virtualHosts_(session_, fetch_),
      webMessages_(session_, events_, [this] { return navigation_.source(); }),
      scriptDialogs_(session_, events_, [this] { return emulation_.values().defaultScriptDialogsEnabled; }),
      newWindows_(session_, events_, *environment_.Get()),
      windowClose_(session_, events_),
      permissions_(session_, events_),
      fullScreen_(session_, events_),
      contextMenu_(session_, events_, static_cast<ICoreWebView2*>(this), MenuView()),
      capture_(session_),
      printing_(session_),
      input_(session_, !environment_->windowed()),
      emulation_(session_, environment_->displayScale(), environment_->windowed()),
      health_(session_, events_, [this] { return scriptDialogs_.open(); }),
      hostDevTools_(connection_),
      cookies_(session_),
      devToolsWindow_(connection_),
      downloads_(session_, events_, fetch_, environment_->userDataFolder(), environment_->browserArguments()) {
  environment_->AddView(this);
}

// The lifetime ends before the tear-down starts. Close returns at once if the host has already
// closed the view, so it can be called here in either case. RemoveView undoes the constructor's
// AddView.
WebView::~WebView() {
  lifetime_.End();
  Close();
  environment_->RemoveView(this);
}

// Runs as a chain of replies: create the target, attach to it, then open the host's session and
// set up the engine's. Each step starts only from the reply to the one before, since it needs the
// id that reply carries. A failed step calls finish and goes no further.
void WebView::Start(ReadyCallback ready) {
  // Runs from the guarded callbacks below.
  auto finish = [this, ready = std::move(ready)](HRESULT hr) {
    // If creating the target failed, targetId_ is still empty and there is nothing to close. After
    // a later failure the target exists and would stay open in the browser without this command.
    if (FAILED(hr) && !targetId_.empty()) {
      connection_->SendCommand("Target.closeTarget", {{"targetId", targetId_}}, {}, {});
    }
    ready(hr);
  };
  connection_->SendCommand(
      "Target.createTarget", environment_->windowed() ? BrowserWindowTarget() : Json{{"url", "about:blank"}}, {},
      KeepWhileRunning(this, lifetime_, [this, finish](const Response& created) {
        if (!created.ok()) return finish(FailureOf(created));
        targetId_ = created.result.value("targetId", std::string());
        connection_->SendCommand(
            "Target.attachToTarget", {{"targetId", targetId_}, {"flatten", true}}, {},
            KeepWhileRunning(this, lifetime_, [this, finish](const Response& attached) {
              if (!attached.ok()) return finish(FailureOf(attached));
              // The session id comes from this reply, so session_ has to be attached before
              // RunSetup below can use it.
              session_.Attach(targetId_, attached.result.value("sessionId", std::string()));
              // The host's own session opens meanwhile; the view is ready
              // when both are.
              auto waiting = std::make_shared<int>(2);
              // Shared pointers, because `both` is copied into separate callbacks: a counter
              // captured by value would be counted down separately in each copy and not reach
              // zero.
              auto failure = std::make_shared<HRESULT>(S_OK);
              auto both = [waiting, failure, finish](HRESULT hr) {
                // Keeps the first failure but still waits for the other half. If one half fails,
                // the count goes from 2 to 1 and the error is stored; when the other succeeds the
                // count is 0 and finish gets the stored error.
                if (FAILED(hr) && SUCCEEDED(*failure)) *failure = hr;
                if (--*waiting == 0) finish(*failure);
              };
              hostDevTools_.Attach(targetId_, KeepWhileRunning(this, lifetime_, both));
              // Without windows there is no browser window to look for, so setup starts directly.
              if (!environment_->windowed()) return session_.RunSetup(both);
              // The window has to be found before setup runs. If it is not, `both` is called in
              // place of RunSetup, so this half still counts down exactly once.
              FindBrowserWindow([this, both](HRESULT found) {
                if (FAILED(found)) return both(found);
                session_.RunSetup(both);
              });
            }));
      }));
}

// Can be called again, by the host or by the destructor: closed_ is set before anything else, so a
// call that arrives during the tear-down returns at once. After it Usable fails for good, as
// nothing here resets the flag.
void WebView::Close() {
  if (closed_) return;
  closed_ = true;
  session_.Close();
  // Skipped when Start got no target or when the browser has gone, as nobody is left to take the
  // command. It goes over the connection, not over session_, which has just been closed.
  if (!targetId_.empty() && !gone_) {
    connection_->SendCommand("Target.closeTarget", {{"targetId", targetId_}}, {}, {});
  }
  taskManager_.reset();
  input_.Clear();
  // The session is closed by now, so capture_ is told so with false; StopFrames passes true while
  // the view is usable.
  capture_.Stop(false);
  events_.Clear();
  navigation_.Clear();
  hostObjects_.Clear();
  newWindows_.Clear();
}

void WebView::OnBrowserGone() {
  if (closed_ || gone_) return;
  // Set before the event is raised, so a handler that calls back into the view finds it not
  // usable, and later reports of a failure are dropped by OnProcessFailed.
  gone_ = true;
  RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

void WebView::OnProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (!closed_ && !gone_) RaiseProcessFailed(kind);
}

void WebView::RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // A handler may release the host's last reference to the view. This one keeps the object, and
  // with it events_, alive until Raise has returned.
  const ComPtr<WebView> keep(this);
  ComPtr<ProcessFailedArgs> args(new ProcessFailedArgs(kind));
  events_.processFailed.Raise(events_.sender, args.Get());
}

void WebView::CheckHealth() {
  if (!closed_ && !gone_) health_.Check();
}

// The common gate for calls that need a page. It fails after Close, after the browser or the
// renderer has gone, and while the connection is down. Methods that only touch state on this side
// test closed_ alone, or nothing.
HRESULT WebView::Usable() const {
  if (closed_ || gone_ || health_.rendererGone() || !connection_->IsConnected()) return kNotUsable;
  return S_OK;
}

void WebView::Send(const std::string& method, Json params, std::function<void(const Response&)> done) {
  session_.Send(method, std::move(params), std::move(done));
}

void WebView::SetViewport(int width, int height, int scale, double zoom) {
  // A viewport set while the view is not usable is dropped, unlike the two settings below, which
  // are passed on together with a flag that tells whether the view is usable.
  if (SUCCEEDED(Usable())) emulation_.SetViewport(width, height, scale, zoom);
}

void WebView::SetScriptEnabled(bool enabled) { emulation_.SetScriptEnabled(enabled, SUCCEEDED(Usable())); }

void WebView::SetUserAgent(const std::string& userAgent) { emulation_.SetUserAgent(userAgent, SUCCEEDED(Usable())); }

void WebView::DispatchInput(const std::string& method, Json params) {
  // Switched off, the developer tools are not to be opened by their keys.
  // Switched on, the engine opens them where the browser shows windows: it
  // takes no keys of the page's window itself, they come as the page's input.
  if (method == "Input.dispatchKeyEvent" && DevToolsWindow::OpensDevTools(params)) {
    if (!emulation_.values().devToolsEnabled) return;
    // Without a native window these keys fall through and are dispatched as ordinary input.
    if (nativeWindow_ != 0) {
      // Only the rawKeyDown opens the window. The other events of the same key press return below
      // without reaching the page, so one press does not open it again.
      if (params.value("type", std::string()) == "rawKeyDown" && SUCCEEDED(Usable())) {
        devToolsWindow_.Open(targetId_, true, true, DevToolsWindow::PanelOpenedBy(params));
      }
      return;
    }
  }
  if (FAILED(Usable())) return;
  // Has to come before the dispatch, which moves params away.
  contextMenu_.NoteInput(method, params);
  input_.Dispatch(method, std::move(params));
}

// Called from the constructor's initialiser list, so it must only build the lambdas and not read
// other members itself. Each lambda looks up its value when the menu asks, so a setting changed
// later counts for the next menu without rebuilding the view.
ContextMenu::View WebView::MenuView() {
  ContextMenu::View view;
  view.defaultMenusEnabled = [this] { return emulation_.values().defaultContextMenusEnabled; };
  view.devToolsEnabled = [this] { return emulation_.values().devToolsEnabled; };
  view.canGoBack = [this] { return navigation_.canGoBack(); };
  view.canGoForward = [this] { return navigation_.canGoForward(); };
  view.source = [this] { return navigation_.source(); };
  view.goBack = [this] { GoBack(); };
  view.goForward = [this] { GoForward(); };
  view.reload = [this] { Reload(); };
  // Goes straight to input_, past DispatchInput, so what the menu sends is neither noted by
  // contextMenu_ nor checked for the keys that open the developer tools.
  view.input = [this](const std::string& method, Json params) { input_.Dispatch(method, std::move(params)); };
  view.openWindow = [this](const std::string& url) { newWindows_.Request(url, true); };
  view.window = [this] { return menuOwner_; };
  view.canSave = [](const std::string& url) { return Downloads::CanSave(url); };
  view.save = [this](const std::string& url) { downloads_.Save(url); };
  view.canPrint = [] { return runtime::PrintDialogAvailable(); };
  view.print = [this] { ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER); };
  // Stricter than devToolsEnabled above: inspecting also needs a native window.
  view.canInspect = [this] { return emulation_.values().devToolsEnabled && nativeWindow_ != 0; };
  view.inspect = [this] { OpenDevToolsWindow(); };
  return view;
}

void WebView::StartFrames(int width, int height, FrameHandler handler, bool catchUp) {
  if (FAILED(Usable()) || width <= 0 || height <= 0) return;
  capture_.Start(width, height, std::move(handler), catchUp);
}

// Stops in any state; the flag tells capture_ whether the view is still usable.
void WebView::StopFrames() { capture_.Stop(SUCCEEDED(Usable())); }

// A user agent set on this view wins over the environment's.
std::string WebView::UserAgent() const { return emulation_.userAgent().value_or(environment_->userAgent()); }

// ICoreWebView2

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  // Only Close rules this out: the settings can still be had after the renderer or the browser has
  // gone. Each call makes a new object, which is given a counted reference to the view.
  if (closed_) return kNotUsable;
  try {
    ComPtr<Settings> made(new Settings(ComPtr<WebView>(this)));
    *settings = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::get_Source(LPWSTR* uri) { return CopyOut(navigation_.source(), uri); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    std::string address = Utf8(uri);
    // "example.com" is refused because no colon follows, while "localhost:8080" passes, since
    // "localhost" has the form of a scheme.
    if (!HasScheme(address)) return E_INVALIDARG;
    navigation_.Navigate(address);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::NavigateToString(LPCWSTR htmlContent) {
  if (!htmlContent) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    std::string html = Utf8(htmlContent);
    // Measured after the conversion, so in bytes and not in the host's UTF-16 units: a euro sign
    // is one unit there but three bytes in UTF-8.
    if (html.size() > kMaxStringContent) return E_INVALIDARG;
    navigation_.NavigateToString(html);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::GoBack() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  // The argument is an offset from the current entry: -1 here, 1 in GoForward. S_OK does not
  // promise that such an entry exists; get_CanGoBack tells that.
  navigation_.GoInHistory(-1);
  return S_OK;
}

HRESULT WebView::GoForward() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  navigation_.GoInHistory(1);
  return S_OK;
}

HRESULT WebView::Reload() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  // Sent without a callback, so S_OK means that the command was handed over, not that the page has
  // reloaded. Stop works the same way.
  Send("Page.reload", Json::object());
  return S_OK;
}

HRESULT WebView::Stop() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  Send("Page.stopLoading", Json::object());
  return S_OK;
}

HRESULT WebView::get_CanGoBack(BOOL* canGoBack) {
  if (!canGoBack) return E_POINTER;
  *canGoBack = navigation_.canGoBack() ? TRUE : FALSE;
  return S_OK;
}

HRESULT WebView::get_CanGoForward(BOOL* canGoForward) {
  if (!canGoForward) return E_POINTER;
  *canGoForward = navigation_.canGoForward() ? TRUE : FALSE;
  return S_OK;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) { return CopyOut(navigation_.title(), title); }

HRESULT WebView::get_ContainsFullScreenElement(BOOL* containsFullScreenElement) {
  if (!containsFullScreenElement) return E_POINTER;
  *containsFullScreenElement = fullScreen_.contains() ? TRUE : FALSE;
  return S_OK;
}

// Defines the add_ and remove_ pair of one event over its handler list. Adding is refused once the
// view is closed, but removing is not, so a host can still give its tokens back while it tears
// down.
#define VUV_EVENT(Name, Handler, list)                                                           \
  HRESULT WebView::add_##Name(Handler* h, EventRegistrationToken* t) {                           \
    if (closed_) return kNotUsable;                                                              \
    return list.Add(h, t);                                                                       \
  }                                                                                              \
  HRESULT WebView::remove_##Name(EventRegistrationToken t) { return list.Remove(t); }

// The first argument becomes part of both method names and so has to match the interface's
// spelling exactly. The third is the list that the raising side uses.
VUV_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, events_.navigationStarting)
VUV_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, events_.navigationCompleted)
VUV_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, events_.contentLoading)
VUV_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler, events_.fullScreenChanged)
VUV_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, events_.documentTitleChanged)
VUV_EVENT(FrameNavigationStarting, ICoreWebView2FrameNavigationStartingEventHandler, events_.frameNavigationStarting)
VUV_EVENT(FrameNavigationCompleted, ICoreWebView2FrameNavigationCompletedEventHandler, events_.frameNavigationCompleted)
VUV_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, events_.historyChanged)
VUV_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, events_.newWindowRequested)
VUV_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, events_.permissionRequested)
VUV_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, events_.processFailed)
VUV_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, events_.scriptDialogOpening)
VUV_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, events_.sourceChanged)
VUV_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, events_.webMessageReceived)
VUV_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, events_.webResourceRequested)
VUV_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, events_.windowCloseRequested)
VUV_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, events_.domContentLoaded)
VUV_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, events_.downloadStarting)
VUV_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, events_.contextMenuRequested)
#undef VUV_EVENT

HRESULT WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
  if (!webMessageAsJson) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    // PostJson's own result is returned, whereas PostString below has none to pass on, so the
    // string form reports S_OK once it returns.
    return webMessages_.PostJson(Utf8(webMessageAsJson));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR webMessageAsString) {
  if (!webMessageAsString) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    webMessages_.PostString(Utf8(webMessageAsString));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) {
  if (!uri) return E_INVALIDARG;
  // Filters can be changed while the renderer is gone; only a closed view refuses.
  // RemoveWebResourceRequestedFilter follows the same rule.
  if (closed_) return kNotUsable;
  try {
    return resourceFilters_.Add(Utf8(uri), resourceContext);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) {
  if (!uri) return E_INVALIDARG;
  if (closed_) return kNotUsable;
  try {
    return resourceFilters_.Remove(Utf8(uri), resourceContext);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!javaScript) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    // Host completions do not depend on the view: they run even after it is gone.
    connection_->SendCommand(
        "Runtime.evaluate", {{"expression", Utf8(javaScript)}, {"returnByValue", true}},
        session_.id(), [done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler)](const Response& response) {
          // Stays "null" on both failure paths, so the handler gets valid JSON text together with
          // the error code.
          std::u16string json = u"null";
          HRESULT result = S_OK;
          // Two kinds of failure: either the command itself failed, or it succeeded but the script
          // threw, which the protocol reports as exceptionDetails inside a good reply.
          if (!response.ok()) {
            result = FailureOf(response);
          } else if (response.result.contains("exceptionDetails")) {
            result = E_FAIL;
          } else {
            const auto value = response.result.find("result");
            // A reply without "result" is treated as an empty object, so the iterator is not
            // dereferenced at the end.
            json = runtime::FromUtf8(ScriptResultJson(value != response.result.end() ? *value : Json::object()));
          }
          // The text belongs to this lambda's local string and is valid only until the lambda
          // returns.
          InvokeHandler(done, result, json.c_str());
        });
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::AddHostObjectToScript(LPCWSTR name, VARIANT* object) {
  if (!object) return E_POINTER;
  if (closed_) return kNotUsable;
  return hostObjects_.Add(name, object);
}

HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR name) {
  if (!name) return E_INVALIDARG;
  if (closed_) return kNotUsable;
  return hostObjects_.Remove(name);
}

HRESULT WebView::GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                  ICoreWebView2DevToolsProtocolEventReceiver** receiver) {
  if (!eventName || !receiver) return E_POINTER;
  *receiver = nullptr;
  if (closed_) return kNotUsable;
  try {
    std::string name = Utf8(eventName);
    // An empty event name is refused before a receiver is made. The receiver gets its own
    // reference to the view.
    if (name.empty()) return E_INVALIDARG;
    ComPtr<DevToolsEventReceiver> made(new DevToolsEventReceiver(ComPtr<WebView>(this), std::move(name)));
    *receiver = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                                ICoreWebView2CapturePreviewCompletedHandler* handler) {
  if (!imageStream) return E_INVALIDARG;
  const char* format = imageFormat == COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG    ? "png"
                       : imageFormat == COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG ? "jpeg"
                                                                                       : nullptr;
  // Any value other than PNG or JPEG leaves format null and ends here. The arguments are checked
  // before Usable, so a bad one is reported as such even on a closed view.
  if (!format) return E_INVALIDARG;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    capture_.Preview(format, ComPtr<IStream>(imageStream), ComPtr<ICoreWebView2CapturePreviewCompletedHandler>(handler));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::OpenDevToolsWindow() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  // The current switch is passed along, so the decision is left to Open. DispatchInput passes true
  // for both flags because it has tested them already.
  return devToolsWindow_.Open(targetId_, nativeWindow_ != 0, emulation_.values().devToolsEnabled);
}

void WebView::DevToolsSwitched() {
  // Switching off closes a window that is open; switching on opens nothing by itself.
  if (!emulation_.values().devToolsEnabled) devToolsWindow_.Close();
}

// ICoreWebView2_2

HRESULT WebView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) {
  if (!request) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  // Only requests this engine made carry a body and headers it can apply.
  auto* ours = dynamic_cast<WebResourceRequest*>(request);
  // The cast gives null for another implementation of the interface. The scheme is tested here
  // because MakeWebResourceRequest only refuses an empty address.
  if (!ours || !HasScheme(ours->uri())) return E_INVALIDARG;
  navigation_.NavigateWithRequest(ComPtr<WebResourceRequest>(ours));
  return S_OK;
}

HRESULT WebView::get_CookieManager(ICoreWebView2CookieManager** cookieManager) {
  if (!cookieManager) return E_POINTER;
  *cookieManager = nullptr;
  if (closed_) return kNotUsable;
  try {
    *cookieManager = ComPtr<ICoreWebView2CookieManager>(new CookieManager(ComPtr<WebView>(this))).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  if (!methodName || !parametersAsJson) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    const std::string method = Utf8(methodName);
    // With exceptions off, bad text comes back as a discarded value. Otherwise parse would throw
    // and the host would see E_OUTOFMEMORY instead of E_INVALIDARG.
    Json params = Json::parse(Utf8(parametersAsJson), nullptr, false);
    // "{}" passes; "[]" is valid JSON but not an object, and an empty text does not parse, so both
    // are refused.
    if (method.empty() || params.is_discarded() || !params.is_object()) return E_INVALIDARG;
    // Uses the session that Start opened for the host, not session_, which carries the engine's
    // own commands.
    hostDevTools_.Call(method, std::move(params),
                       ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(handler));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) {
  if (!hostName || !folderPath) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    // The mapping's own result is returned, so a name or folder that virtualHosts_ refuses reaches
    // the host unchanged. Clearing does the same.
    return virtualHosts_.SetMapping(Utf8(hostName), Utf8(folderPath), accessKind);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) {
  if (!hostName) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    return virtualHosts_.ClearMapping(Utf8(hostName));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ICoreWebView2_6: the task manager (task_manager_window.h).

HRESULT WebView::OpenTaskManagerWindow() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  if (!environment_->windowed()) return kNoToolWindows;
  // A second call shows the window that is already there, so a view has at most one.
  if (taskManager_) {
    taskManager_->Show();
    return S_OK;
  }
  try {
    // Closed by the person: it goes from the loop, never inside its own call.
    taskManager_ = std::make_unique<TaskManagerWindow>(*environment_.Get(), [this] {
      // Resetting the pointer here would destroy the window, and this very callback with it, while
      // it is still running. If Close has cleared the pointer by the time the task runs, reset
      // does nothing.
      runtime::PostTask(GetCurrentThreadId(), lifetime_.Guard([this] { taskManager_.reset(); }));
    });
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void WebView::EndRenderer() {
  // Ends the page's renderer on purpose. Nothing is awaited, and a view that is not usable has no
  // renderer to end.
  if (SUCCEEDED(Usable())) Send("Page.crash", Json::object());
}
// ICoreWebView2_7, ICoreWebView2_16: printing (printing.h).

HRESULT WebView::PrintToPdf(LPCWSTR resultFilePath, ICoreWebView2PrintSettings* printSettings,
                            ICoreWebView2PrintToPdfCompletedHandler* handler) {
  // An empty path is refused like a null one.
  if (!resultFilePath || !*resultFilePath) return E_INVALIDARG;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    PrintValues values;
    // Settings that cannot be read end the call here with their own error, before printing_ has
    // seen the handler. Print and PrintToPdfStream do the same.
    if (HRESULT hr = ReadPrintValues(printSettings, &values); FAILED(hr)) return hr;
    printing_.ToFile(Utf8(resultFilePath), values, ComPtr<ICoreWebView2PrintToPdfCompletedHandler>(handler));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND printDialogKind) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    // The page's title goes along with the request, as it does in Print; the two PDF methods pass
    // none.
    return printing_.ShowDialog(printDialogKind, navigation_.title());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::Print(ICoreWebView2PrintSettings* printSettings, ICoreWebView2PrintCompletedHandler* handler) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    PrintValues values;
    if (HRESULT hr = ReadPrintValues(printSettings, &values); FAILED(hr)) return hr;
    printing_.ToPrinter(values, navigation_.title(), ComPtr<ICoreWebView2PrintCompletedHandler>(handler));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::PrintToPdfStream(ICoreWebView2PrintSettings* printSettings,
                                  ICoreWebView2PrintToPdfStreamCompletedHandler* handler) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    PrintValues values;
    if (HRESULT hr = ReadPrintValues(printSettings, &values); FAILED(hr)) return hr;
    // S_OK here only says that the job was handed to printing_; the handler goes with it to
    // receive the outcome.
    printing_.ToStream(values, ComPtr<ICoreWebView2PrintToPdfStreamCompletedHandler>(handler));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace engine::loader
