#include "engine/loader/web_view.h"

#include <regex>
#include <utility>

#include "engine/loader/base64.h"
#include "engine/loader/com_strings.h"
#include "engine/loader/devtools_event_receiver.h"
#include "engine/loader/environment.h"
#include "engine/loader/event_args.h"
#include "engine/loader/host_object_scripts.h"
#include "engine/loader/page_scripts.h"
#include "engine/loader/script_result.h"
#include "engine/loader/settings.h"
#include "engine/loader/web_resource_request.h"
#include "runtime/window/messages.h"

namespace engine::loader {

namespace {

constexpr HRESULT kNotUsable = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);


bool HasScheme(const std::string& uri) {
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:.+");
  return std::regex_match(uri, scheme);
}

template <class Handler, class... Args>
void InvokeHandler(const ComPtr<Handler>& handler, Args... args) {
  if (!handler) return;
  try {
    handler->Invoke(args...);
  } catch (...) {
    // The host's failure stays on the host's side.
  }
}

}  // namespace

WebView::WebView(ComPtr<Environment> environment)
    : environment_(std::move(environment)),
      connection_(environment_->connection()),
      hostObjects_([this](const std::string& method, Json params) { Send(method, std::move(params)); }) {
  environment_->AddView(this);
}

WebView::~WebView() {
  lifetime_.End();
  Close();
  environment_->RemoveView(this);
}

void WebView::Start(ReadyCallback ready) {
  // Runs from the guarded callbacks below.
  auto finish = [this, ready = std::move(ready)](HRESULT hr) {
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
              sessionId_ = attached.result.value("sessionId", std::string());
              subscription_ = connection_->Subscribe(
                  sessionId_, {},
                  KeepWhileRunning(this, lifetime_,
                                   [this](const std::string& method, const Json& params) { OnEvent(method, params); }));
              if (!environment_->windowed()) return SetUpSession(finish);
              FindBrowserWindow([this, finish](HRESULT found) {
                if (FAILED(found)) return finish(found);
                SetUpSession(finish);
              });
            }));
      }));
}

void WebView::SetUpSession(const ReadyCallback& finish) {
  // The session takes commands in order: the last answer means
  // all are done; any failure fails the creation.
  auto failure = std::make_shared<HRESULT>(S_OK);
  std::vector<std::pair<std::string, Json>> setup = {
      {"Page.enable", Json::object()},
      {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
      {"Runtime.enable", Json::object()},
      {"Network.enable", Json::object()},
      {"Inspector.enable", Json::object()},
      // Keyboard input reaches the page even though the browser
      // has no focused window of its own.
      {"Emulation.setFocusEmulationEnabled", {{"enabled", true}}},
      // Documents wait for NavigationStarting; the host objects'
      // address is answered by the view itself.
      {"Fetch.enable",
       {{"patterns", Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"},
                                   {"requestStage", "Request"}},
                                  {{"urlPattern", kHostObjectUrlPattern}, {"requestStage", "Request"}}})}}},
      {"Runtime.addBinding", {{"name", kTitleBinding}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", TitleObserverScript()}, {"runImmediately", true}}},
      {"Runtime.addBinding", {{"name", kCursorBinding}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", CursorReporterScript()}, {"runImmediately", true}}},
      {"Runtime.addBinding", {{"name", kHostObjectBinding}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", HostObjectProxyScript()}, {"runImmediately", true}}},
  };
  if (!environment_->windowed()) {
    // A browser that only makes frames: its clipboard is carried over to the display's.
    clipboard_ = std::make_unique<ClipboardBridge>(
        [this](const std::string& method, Json params, std::function<void(bool)> done) {
          Send(method, std::move(params), [done = std::move(done)](const Response& response) {
            if (done) done(response.ok());
          });
        });
    setup.push_back({"Runtime.addBinding", {{"name", kClipboardBinding}}});
    setup.push_back(
        {"Page.addScriptToEvaluateOnNewDocument", {{"source", ClipboardReporterScript()}, {"runImmediately", true}}});
  }
  for (std::size_t i = 0; i < setup.size(); ++i) {
    const bool last = i + 1 == setup.size();
    Send(setup[i].first, setup[i].second, [failure, last, finish](const Response& response) {
      if (!response.ok() && SUCCEEDED(*failure)) *failure = FailureOf(response);
      if (last) finish(*failure);
    });
  }
}

void WebView::Close() {
  if (closed_) return;
  closed_ = true;
  if (subscription_) connection_->Unsubscribe(subscription_);
  subscription_ = 0;
  if (!targetId_.empty() && !gone_) {
    connection_->SendCommand("Target.closeTarget", {{"targetId", targetId_}}, {}, {});
  }
  held_.clear();
  clipboard_.reset();
  frameHandler_ = nullptr;
  cursorHandler_ = nullptr;
  navigationStarting_.Clear();
  navigationCompleted_.Clear();
  contentLoading_.Clear();
  fullScreenChanged_.Clear();
  documentTitleChanged_.Clear();
  frameNavigationStarting_.Clear();
  frameNavigationCompleted_.Clear();
  historyChanged_.Clear();
  newWindowRequested_.Clear();
  permissionRequested_.Clear();
  processFailed_.Clear();
  scriptDialogOpening_.Clear();
  sourceChanged_.Clear();
  webMessageReceived_.Clear();
  webResourceRequested_.Clear();
  windowCloseRequested_.Clear();
  domContentLoaded_.Clear();
  downloadStarting_.Clear();
  contextMenuRequested_.Clear();
  navigation_ = {};
  hostObjects_.Clear();
}

void WebView::OnBrowserGone() {
  if (closed_ || gone_) return;
  gone_ = true;
  ComPtr<ProcessFailedArgs> args(new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
  processFailed_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
}

HRESULT WebView::FailureOf(const Response& response) {
  return response.error && response.error->browserGone ? kNotUsable : E_FAIL;
}

HRESULT WebView::Usable() const {
  if (closed_ || gone_ || !connection_->IsConnected()) return kNotUsable;
  return S_OK;
}

void WebView::Send(const std::string& method, Json params, std::function<void(const Response&)> done) {
  connection_->SendCommand(method, std::move(params), sessionId_,
                           KeepWhileRunning(this, lifetime_, [done = std::move(done)](const Response& response) {
                             if (done) done(response);
                           }));
}

void WebView::SendAndHold(const std::string& method, Json params, std::function<void(const Response&)> done) {
  ++holds_;
  Send(method, std::move(params), [this, done = std::move(done)](const Response& response) {
    --holds_;
    done(response);
    ReleaseHeld();
  });
}

void WebView::ReleaseHeld() {
  while (holds_ == 0 && !held_.empty() && !closed_) {
    auto [method, params] = std::move(held_.front());
    held_.pop_front();
    HandleEvent(method, params);
  }
}

void WebView::OnEvent(const std::string& method, const Json& params) {
  if (closed_) return;
  if (holds_ > 0) {
    held_.emplace_back(method, params);
    return;
  }
  HandleEvent(method, params);
}

void WebView::SetViewport(int width, int height, int scale) {
  // A page in a window of its own gets the view's size this way too: the
  // browser gives its window other sizes for a moment on its way between
  // states (its normal size, the screen's at full screen) before the view
  // puts it back, and the page must not see them.
  if (FAILED(Usable())) return;
  if (width <= 0 || height <= 0) {
    Send("Emulation.clearDeviceMetricsOverride", Json::object());
    return;
  }
  // 0 leaves the browser's own factor: the scale it was started at.
  const int factor = scale == environment_->displayScale() ? 0 : scale;
  Send("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", factor}, {"mobile", false}});
}

void WebView::SetScriptEnabled(bool enabled) {
  settingsValues_.scriptEnabled = enabled;
  if (SUCCEEDED(Usable())) Send("Emulation.setScriptExecutionDisabled", {{"value", !enabled}});
}

void WebView::SetUserAgent(const std::string& userAgent) {
  userAgent_ = userAgent;
  if (SUCCEEDED(Usable())) Send("Emulation.setUserAgentOverride", {{"userAgent", userAgent}});
}

void WebView::DispatchInput(const std::string& method, Json params) {
  if (FAILED(Usable())) return;
  if (clipboard_) return clipboard_->Dispatch(method, std::move(params));
  Send(method, std::move(params));
}

void WebView::StartFrames(int width, int height, FrameHandler handler, bool catchUp) {
  if (FAILED(Usable()) || width <= 0 || height <= 0) return;
  frameHandler_ = std::move(handler);
  const std::uint64_t start = ++framesStart_;
  framesSeen_ = false;
  Send("Page.startScreencast",
       {{"format", "jpeg"}, {"quality", 85}, {"maxWidth", width}, {"maxHeight", height}, {"everyNthFrame", 1}});
  if (!catchUp) return;
  // The screencast sends a frame when the page next changes; what it became
  // while no frames flowed is taken once as a picture, unless a frame is
  // quicker.
  Send("Page.captureScreenshot", {{"format", "jpeg"}, {"quality", 85}, {"optimizeForSpeed", true}},
       [this, start](const Response& response) {
         if (!response.ok() || !frameHandler_ || start != framesStart_ || framesSeen_) return;
         const auto bytes = DecodeBase64(response.result.value("data", std::string()));
         Frame frame;
         if (bytes && DecodeJpegFrame(*bytes, &frame)) frameHandler_(frame);
       });
}

void WebView::StopFrames() {
  if (!frameHandler_) return;
  frameHandler_ = nullptr;
  if (SUCCEEDED(Usable())) Send("Page.stopScreencast", Json::object());
}

void WebView::OnScreencastFrame(const Json& params) {
  // Acknowledged at once: the browser sends the next frame only after that.
  Send("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}});
  if (!frameHandler_) return;
  framesSeen_ = true;
  const auto bytes = DecodeBase64(params.value("data", std::string()));
  Frame frame;
  if (bytes && DecodeJpegFrame(*bytes, &frame)) frameHandler_(frame);
}

std::string WebView::UserAgent() const { return userAgent_.value_or(environment_->userAgent()); }

// ICoreWebView2

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  if (closed_) return kNotUsable;
  try {
    ComPtr<Settings> made(new Settings(ComPtr<WebView>(this)));
    *settings = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::get_Source(LPWSTR* uri) { return CopyOut(source_, uri); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    std::string address = Utf8(uri);
    if (!HasScheme(address)) return E_INVALIDARG;
    Send("Page.navigate", {{"url", address}}, [this](const Response& response) {
      // A navigation the browser dropped at once (superseded, blocked) ends
      // here; failures that show an error page end with its load.
      const std::string error = response.result.value("errorText", std::string());
      if (error == "net::ERR_ABORTED" && navigation_.main &&
          navigation_.main->loaderId == response.result.value("loaderId", std::string())) {
        CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      }
    });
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
    if (html.size() > kMaxStringContent) return E_INVALIDARG;
    // Sent at once, so it keeps its place among the other navigation calls;
    // NavigationStarting comes when the browser starts it.
    navigation_.stringUrl = "data:text/html;charset=utf-8;base64," + EncodeBase64(html);
    Send("Page.navigate", {{"url", navigation_.stringUrl}});
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::GoBack() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  GoInHistory(-1);
  return S_OK;
}

HRESULT WebView::GoForward() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  GoInHistory(1);
  return S_OK;
}

void WebView::GoInHistory(int offset) {
  Send("Page.getNavigationHistory", Json::object(), [this, offset](const Response& response) {
    if (!response.ok()) return;
    const History history = ReadHistory(response.result);
    const int target = history.index + offset;
    if (history.index < 0 || target < 0 || target >= static_cast<int>(history.entryIds.size())) return;
    Send("Page.navigateToHistoryEntry", {{"entryId", history.entryIds[target]}});
  });
}

HRESULT WebView::Reload() {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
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
  *canGoBack = canGoBack_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT WebView::get_CanGoForward(BOOL* canGoForward) {
  if (!canGoForward) return E_POINTER;
  *canGoForward = canGoForward_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) { return CopyOut(title_, title); }

HRESULT WebView::get_ContainsFullScreenElement(BOOL* containsFullScreenElement) {
  if (!containsFullScreenElement) return E_POINTER;
  *containsFullScreenElement = FALSE;
  return S_OK;
}

#define VUV_EVENT(Name, Handler, list)                                                           \
  HRESULT WebView::add_##Name(Handler* h, EventRegistrationToken* t) {                           \
    if (closed_) return kNotUsable;                                                              \
    return list.Add(h, t);                                                                       \
  }                                                                                              \
  HRESULT WebView::remove_##Name(EventRegistrationToken t) { return list.Remove(t); }

VUV_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting_)
VUV_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigationCompleted_)
VUV_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, contentLoading_)
VUV_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
          fullScreenChanged_)
VUV_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, documentTitleChanged_)
VUV_EVENT(FrameNavigationStarting, ICoreWebView2FrameNavigationStartingEventHandler, frameNavigationStarting_)
VUV_EVENT(FrameNavigationCompleted, ICoreWebView2FrameNavigationCompletedEventHandler, frameNavigationCompleted_)
VUV_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, historyChanged_)
VUV_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindowRequested_)
VUV_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissionRequested_)
VUV_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, processFailed_)
VUV_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, scriptDialogOpening_)
VUV_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, sourceChanged_)
VUV_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessageReceived_)
VUV_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, webResourceRequested_)
VUV_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, windowCloseRequested_)
VUV_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, domContentLoaded_)
VUV_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, downloadStarting_)
VUV_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, contextMenuRequested_)
#undef VUV_EVENT

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) { return E_NOTIMPL; }

HRESULT WebView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!javaScript) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    // Host completions do not depend on the view: they run even after it is gone.
    connection_->SendCommand(
        "Runtime.evaluate", {{"expression", Utf8(javaScript)}, {"returnByValue", true}},
        sessionId_, [done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler)](const Response& response) {
          std::u16string json = u"null";
          HRESULT result = S_OK;
          if (!response.ok()) {
            result = FailureOf(response);
          } else if (response.result.contains("exceptionDetails")) {
            result = E_FAIL;
          } else {
            json = runtime::FromUtf8(ScriptResultJson(response.result.value("result", Json::object())));
          }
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
  if (!format) return E_INVALIDARG;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    connection_->SendCommand(
        "Page.captureScreenshot", {{"format", format}}, sessionId_,
        [stream = ComPtr<IStream>(imageStream),
         done = ComPtr<ICoreWebView2CapturePreviewCompletedHandler>(handler)](const Response& response) {
          if (!response.ok()) return InvokeHandler(done, FailureOf(response));
          auto bytes = DecodeBase64(response.result.value("data", std::string()));
          if (!bytes) return InvokeHandler(done, E_FAIL);
          std::size_t offset = 0;
          while (offset < bytes->size()) {
            ULONG written = 0;
            const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes->size() - offset, 1u << 30));
            const HRESULT hr = stream->Write(bytes->data() + offset, chunk, &written);
            if (FAILED(hr) || written == 0) return InvokeHandler(done, FAILED(hr) ? hr : E_FAIL);
            offset += written;
          }
          InvokeHandler(done, S_OK);
        });
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebView::OpenDevToolsWindow() { return E_NOTIMPL; }

// ICoreWebView2_2

HRESULT WebView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) {
  if (!request) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  // Only requests this engine made carry a body and headers it can apply.
  auto* ours = dynamic_cast<WebResourceRequest*>(request);
  if (!ours || !HasScheme(ours->uri())) return E_INVALIDARG;
  navigation_.pendingRequest = ComPtr<WebResourceRequest>(ours);
  Send("Page.navigate", {{"url", ours->uri()}});
  return S_OK;
}

HRESULT WebView::get_CookieManager(ICoreWebView2CookieManager** cookieManager) {
  if (cookieManager) *cookieManager = nullptr;
  return E_NOTIMPL;
}

HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                            ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  if (!methodName || !parametersAsJson) return E_POINTER;
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  try {
    const std::string method = Utf8(methodName);
    Json params = Json::parse(Utf8(parametersAsJson), nullptr, false);
    if (method.empty() || params.is_discarded() || !params.is_object()) return E_INVALIDARG;
    connection_->SendCommand(
        method, std::move(params), sessionId_,
        [done = ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(handler)](const Response& response) {
          if (response.ok()) {
            const std::u16string json = runtime::FromUtf8(response.result.dump());
            return InvokeHandler(done, S_OK, json.c_str());
          }
          const Json error{{"code", response.error->code}, {"message", response.error->message}};
          const std::u16string json = runtime::FromUtf8(error.dump(-1, ' ', false, Json::error_handler_t::replace));
          InvokeHandler(done, FailureOf(response), json.c_str());
        });
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Later versions: features that come with their own work.

HRESULT WebView::SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) {
  return E_NOTIMPL;
}
HRESULT WebView::ClearVirtualHostNameToFolderMapping(LPCWSTR) { return E_NOTIMPL; }
HRESULT WebView::OpenTaskManagerWindow() { return E_NOTIMPL; }
HRESULT WebView::PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*) {
  return E_NOTIMPL;
}
HRESULT WebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND) { return E_NOTIMPL; }
HRESULT WebView::Print(ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler*) { return E_NOTIMPL; }
HRESULT WebView::PrintToPdfStream(ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfStreamCompletedHandler*) {
  return E_NOTIMPL;
}

}  // namespace engine::loader
