#pragma once
// The web view: one page target of the environment's browser, attached with
// a flat session (page_session.h). The view answers the host's calls and
// hands the page's work to one class per concern beside it, each of which
// registers the protocol events it handles with the session: navigation
// (navigation.h), host objects (host_objects.h), web messages
// (web_messages.h), the host's resource filters (web_resource_filters.h; the
// three share the page's Fetch interception, fetch_interception.h), frames
// and previews (page_capture.h), input (page_input.h), emulation and settings
// (emulation.h), script dialogs (script_dialogs.h), pages the page opens
// (new_windows.h), its wish to close (window_close.h), its renderer's health
// (page_health.h), permissions (permissions.h), full screen
// (full_screen.h), the profile's cookies (cookie_manager.h), virtual hosts
// (virtual_hosts.h), the developer tools' and task manager's windows
// (devtools_window.h, task_manager_window.h), its context menu
// (context_menu.h), downloads (downloads.h), printing (printing.h) and the
// host's own DevTools session (host_devtools.h). The engine's events are
// raised on the creating thread in the engine's order.
//
// Protocol callbacks hold no reference to the view (the connection may drop
// its copies on its own thread); they hold a weak token and do nothing once
// the view is gone, and keep the view while they run (lifetime.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/cookie_manager.h"
#include "engine/loader/devtools_window.h"
#include "engine/loader/context_menu.h"
#include "engine/loader/downloads.h"
#include "engine/loader/emulation.h"
#include "engine/loader/full_screen.h"
#include "engine/loader/fetch_interception.h"
#include "engine/loader/host_devtools.h"
#include "engine/loader/host_objects.h"
#include "engine/loader/jpeg_frame.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/navigation.h"
#include "engine/loader/new_windows.h"
#include "engine/loader/page_capture.h"
#include "engine/loader/page_events.h"
#include "engine/loader/page_health.h"
#include "engine/loader/page_input.h"
#include "engine/loader/page_session.h"
#include "engine/loader/permissions.h"
#include "engine/loader/printing.h"
#include "engine/loader/script_dialogs.h"
#include "engine/loader/task_manager_window.h"
#include "engine/loader/web_messages.h"
#include "engine/loader/window_close.h"
#include "engine/loader/web_resource_filters.h"
#include "engine/loader/virtual_hosts.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class Environment;
class WebResourceRequest;

class WebView final : public runtime::ComObject<ICoreWebView2_16> {
 public:
  using ReadyCallback = std::function<void(HRESULT)>;

  explicit WebView(ComPtr<Environment> environment);
  ~WebView() override;

  // Creates the page and its session; `ready` runs once, on the creating
  // thread, with S_OK when the page takes commands, or the failure.
  void Start(ReadyCallback ready);
  // Ends the page; later calls fail and no event is raised any more.
  void Close();
  bool IsClosed() const { return closed_; }

  // From the environment.
  void OnBrowserGone();
  // A helper process of the browser failed (process_watch.h).
  void OnProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // From the environment's ticker (page_health.h).
  void CheckHealth();
  const std::string& targetId() const { return targetId_; }

  // For the controller and the settings.
  using SettingsValues = Emulation::Values;
  // After AreDevToolsEnabled changed (devtools_window.h).
  void DevToolsSwitched();
  // Ends the page's renderer, as its process failing would (the task
  // manager's button).
  void EndRenderer();
  SettingsValues& settingsValues() { return emulation_.values(); }
  // The page's size in CSS pixels, drawn at `scale` display pixels each and
  // zoomed by `zoom` (emulation.h).
  void SetViewport(int width, int height, int scale = 1, double zoom = 1.0);
  void SetScriptEnabled(bool enabled);
  void SetUserAgent(const std::string& userAgent);
  // The override when one is set, else the browser's own.
  std::string UserAgent() const;
  engine::devtools::DevToolsConnection* connection() const { return connection_; }
  // Input for the page from the view's window.
  void DispatchInput(const std::string& method, nlohmann::json params);
  // The page's frames, at most width x height display pixels, while a
  // window shows them.
  using FrameHandler = std::function<void(const Frame&)>;
  // `catchUp`: frames were not flowing, so the page may have changed unseen;
  // it is shown as it is now without waiting for its next change.
  void StartFrames(int width, int height, FrameHandler handler, bool catchUp);
  void StopFrames();
  // The pointer's shape the page asks for (a CSS cursor name) as the pointer
  // moves over it.
  using CursorHandler = std::function<void(const std::string& name)>;
  void SetCursorHandler(CursorHandler handler) { input_.SetCursorHandler(std::move(handler)); }
  // The window the engine's own script dialogs are modal to; 0: none.
  void SetDialogOwner(HWND owner) {
    scriptDialogs_.SetOwner(owner);
    menuOwner_ = owner;
    printing_.SetDialogOwner(owner);
  }
  const std::string& sessionId() const { return session_.id(); }
  // The engine's windows for pages this page opened (new_windows.h).
  const std::vector<std::unique_ptr<PageWindow>>& pageWindows() const { return newWindows_.windows(); }
  // For the cookie manager: the profile's cookie requests, and S_OK while
  // the page takes commands, else why not.
  CookieCommands& cookies() { return cookies_; }
  HRESULT Usability() const { return Usable(); }
  // The host's own DevTools session on the page (host_devtools.h).
  const std::string& hostSessionId() const { return hostDevTools_.sessionId(); }
  // The page's own window where the browser draws into windows of its own
  // (browser_window.cpp); 0 when the view shows frames instead.
  std::uint64_t NativeWindow() const { return nativeWindow_; }
  // The browser's own number for that window; 0 when there is none.
  int BrowserWindowId() const { return browserWindowId_; }
  bool BrowserWindowShown() const { return browserWindowShown_; }
  // Where pages' own windows stand while no view shows them, in the
  // browser's units: off screen on any display, within the display's 16-bit
  // coordinates at any scale.
  static constexpr int kOffScreenWindow = -8000;
  // Minimized while the view is hidden, so the page knows nobody sees it and
  // stops drawing; shown, it fills its window again. `then` runs once the
  // browser has taken the change, or at once when there is nothing to
  // change (not when the view is gone by then).
  void ShowBrowserWindow(bool shown, std::function<void()> then = {});

  // ICoreWebView2
  HRESULT get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT get_Source(LPWSTR* uri) override;
  HRESULT Navigate(LPCWSTR uri) override;
  HRESULT NavigateToString(LPCWSTR htmlContent) override;
  HRESULT GoBack() override;
  HRESULT GoForward() override;
  HRESULT Reload() override;
  HRESULT Stop() override;
  HRESULT get_CanGoBack(BOOL* canGoBack) override;
  HRESULT get_CanGoForward(BOOL* canGoForward) override;
  HRESULT get_DocumentTitle(LPWSTR* title) override;
  HRESULT get_ContainsFullScreenElement(BOOL* containsFullScreenElement) override;

  HRESULT add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_NavigationStarting(EventRegistrationToken t) override;
  HRESULT add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_NavigationCompleted(EventRegistrationToken t) override;
  HRESULT add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_ContentLoading(EventRegistrationToken t) override;
  HRESULT add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* h,
                                               EventRegistrationToken* t) override;
  HRESULT remove_ContainsFullScreenElementChanged(EventRegistrationToken t) override;
  HRESULT add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* h,
                                   EventRegistrationToken* t) override;
  HRESULT remove_DocumentTitleChanged(EventRegistrationToken t) override;
  HRESULT add_FrameNavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* h,
                                      EventRegistrationToken* t) override;
  HRESULT remove_FrameNavigationStarting(EventRegistrationToken t) override;
  HRESULT add_FrameNavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler* h,
                                       EventRegistrationToken* t) override;
  HRESULT remove_FrameNavigationCompleted(EventRegistrationToken t) override;
  HRESULT add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_HistoryChanged(EventRegistrationToken t) override;
  HRESULT add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_NewWindowRequested(EventRegistrationToken t) override;
  HRESULT add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                  EventRegistrationToken* t) override;
  HRESULT remove_PermissionRequested(EventRegistrationToken t) override;
  HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_ProcessFailed(EventRegistrationToken t) override;
  HRESULT add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* h,
                                  EventRegistrationToken* t) override;
  HRESULT remove_ScriptDialogOpening(EventRegistrationToken t) override;
  HRESULT add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_SourceChanged(EventRegistrationToken t) override;
  HRESULT PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;
  HRESULT PostWebMessageAsString(LPCWSTR webMessageAsString) override;
  HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_WebMessageReceived(EventRegistrationToken t) override;
  HRESULT add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                   EventRegistrationToken* t) override;
  HRESULT remove_WebResourceRequested(EventRegistrationToken t) override;
  HRESULT add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* h,
                                   EventRegistrationToken* t) override;
  HRESULT remove_WindowCloseRequested(EventRegistrationToken t) override;
  HRESULT AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;
  HRESULT RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;

  HRESULT ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT AddHostObjectToScript(LPCWSTR name, VARIANT* object) override;
  HRESULT RemoveHostObjectFromScript(LPCWSTR name) override;
  HRESULT GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                           ICoreWebView2DevToolsProtocolEventReceiver** receiver) override;
  HRESULT CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                         ICoreWebView2CapturePreviewCompletedHandler* handler) override;
  HRESULT OpenDevToolsWindow() override;

  // ICoreWebView2_2
  HRESULT NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) override;
  HRESULT add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_DOMContentLoaded(EventRegistrationToken t) override;
  HRESULT get_CookieManager(ICoreWebView2CookieManager** cookieManager) override;
  HRESULT CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
  // ICoreWebView2_3
  HRESULT SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                            COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) override;
  HRESULT ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) override;
  // ICoreWebView2_4
  HRESULT add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_DownloadStarting(EventRegistrationToken t) override;
  // ICoreWebView2_6
  HRESULT OpenTaskManagerWindow() override;
  // ICoreWebView2_7
  HRESULT PrintToPdf(LPCWSTR resultFilePath, ICoreWebView2PrintSettings* printSettings,
                     ICoreWebView2PrintToPdfCompletedHandler* handler) override;
  // ICoreWebView2_11
  HRESULT add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* h,
                                   EventRegistrationToken* t) override;
  HRESULT remove_ContextMenuRequested(EventRegistrationToken t) override;
  // ICoreWebView2_16
  HRESULT ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND printDialogKind) override;
  HRESULT Print(ICoreWebView2PrintSettings* printSettings, ICoreWebView2PrintCompletedHandler* handler) override;
  HRESULT PrintToPdfStream(ICoreWebView2PrintSettings* printSettings,
                           ICoreWebView2PrintToPdfStreamCompletedHandler* handler) override;

  // The largest markup NavigateToString takes, in UTF-8 bytes.
  static constexpr std::size_t kMaxStringContent = 2 * 1024 * 1024;

 private:
  using Json = nlohmann::json;
  using Response = engine::devtools::CommandResponse;

  // Sends a command on the page's session; `done` runs on the creating
  // thread unless the view is gone by then.
  void Send(const std::string& method, Json params, std::function<void(const Response&)> done = {});

  // The page's own window (browser_window.cpp): opened off screen, without
  // the browser's bars, and found among the display's windows by a mark put
  // in the page's title while it is looked for.
  static Json BrowserWindowTarget();
  void FindBrowserWindow(std::function<void(HRESULT)> done);
  void LookForBrowserWindow(const std::string& mark, std::chrono::steady_clock::time_point deadline,
                            std::function<void(HRESULT)> done);
  HRESULT Usable() const;
  // What the context menu needs of the view.
  ContextMenu::View MenuView();
  // Held by a reference meanwhile: a handler may release the view.
  void RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

  ComPtr<Environment> environment_;
  engine::devtools::DevToolsConnection* connection_;
  std::string targetId_;
  bool closed_ = false;
  bool gone_ = false;

  HWND menuOwner_ = 0;  // the view's window, where context menus show
  std::uint64_t nativeWindow_ = 0;
  int browserWindowId_ = 0;  // the browser's own number for that window
  bool browserWindowShown_ = true;  // as the last ShowBrowserWindow left it

  PageEvents events_;
  // The session first: the concerns' registrations end before it does.
  PageSession session_;
  FetchInterception fetch_;
  Navigation navigation_;
  HostObjects hostObjects_;
  WebResourceFilters resourceFilters_;
  VirtualHosts virtualHosts_;
  WebMessages webMessages_;
  ScriptDialogs scriptDialogs_;
  NewWindows newWindows_;
  WindowClose windowClose_;
  Permissions permissions_;
  FullScreen fullScreen_;
  ContextMenu contextMenu_;
  PageCapture capture_;
  Printing printing_;
  PageInput input_;
  Emulation emulation_;
  PageHealth health_;
  HostDevTools hostDevTools_;
  CookieCommands cookies_;
  DevToolsWindow devToolsWindow_;
  // Opened by this view; goes with it.
  std::unique_ptr<TaskManagerWindow> taskManager_;
  Downloads downloads_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
