#pragma once
// The fake web view, ICoreWebView2 up to ICoreWebView2_16.
//
// Its page state (source, title, history) is public so a test can set it and
// read it; its events are public lists so a test can see what the host left
// registered. The Raise* functions raise an event now, from the test, with the
// given values and return the arguments so the test reads back what the
// handlers wrote. Navigate and friends play the engine's navigation through
// the message loop, one event per posted task (see navigation.cpp).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/support/event_list.h"
#include "tests/support/fake_engine/cookies.h"
#include "tests/support/fake_engine/devtools.h"
#include "tests/support/fake_engine/event_args.h"
#include "tests/support/fake_engine/fake_object.h"
#include "tests/support/fake_engine/settings.h"

namespace fake_engine {

struct HistoryEntry {
  std::string uri;
  std::optional<std::string> html;  // the markup of a NavigateToString document
};

class WebView final : public FakeObject<ICoreWebView2_16> {
 public:
  explicit WebView(std::shared_ptr<State> state);
  ~WebView() override;

  // ICoreWebView2
  HRESULT get_Settings(ICoreWebView2Settings** value) override;
  HRESULT get_Source(LPWSTR* uri) override;
  HRESULT Navigate(LPCWSTR uri) override;
  HRESULT NavigateToString(LPCWSTR htmlContent) override;
  HRESULT GoBack() override;
  HRESULT GoForward() override;
  HRESULT Reload() override;
  HRESULT Stop() override;
  HRESULT get_CanGoBack(BOOL* value) override;
  HRESULT get_CanGoForward(BOOL* value) override;
  HRESULT get_DocumentTitle(LPWSTR* value) override;
  HRESULT get_ContainsFullScreenElement(BOOL* value) override;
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
  HRESULT add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_PermissionRequested(EventRegistrationToken t) override;
  HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_ProcessFailed(EventRegistrationToken t) override;
  HRESULT add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_ScriptDialogOpening(EventRegistrationToken t) override;
  HRESULT add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_SourceChanged(EventRegistrationToken t) override;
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
  HRESULT PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;
  HRESULT PostWebMessageAsString(LPCWSTR webMessageAsString) override;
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
  // One manager per view over the engine's shared store.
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
  // ICoreWebView2_7: writes a small stand-in document to the path.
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

  // Test side: events raised now, with these values.
  ComPtr<NavigationStartingArgs> RaiseNavigationStarting(const std::string& uri);
  ComPtr<NavigationCompletedArgs> RaiseNavigationCompleted(
      bool isSuccess, COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  ComPtr<ContentLoadingArgs> RaiseContentLoading();
  // Sets the state first, as the engine does before telling.
  void RaiseContainsFullScreenElementChanged(bool contains);
  void RaiseDocumentTitleChanged(const std::string& title);
  ComPtr<NavigationStartingArgs> RaiseFrameNavigationStarting(const std::string& uri);
  ComPtr<NavigationCompletedArgs> RaiseFrameNavigationCompleted(
      bool isSuccess, COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  void RaiseHistoryChanged();
  ComPtr<NewWindowRequestedArgs> RaiseNewWindowRequested(const std::string& uri, bool isUserInitiated = true);
  ComPtr<PermissionRequestedArgs> RaisePermissionRequested(const std::string& uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                                           bool isUserInitiated = true);
  ComPtr<ProcessFailedArgs> RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  ComPtr<ScriptDialogOpeningArgs> RaiseScriptDialogOpening(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                           const std::string& message,
                                                           const std::string& defaultText = {});
  ComPtr<SourceChangedArgs> RaiseSourceChanged(bool isNewDocument);
  ComPtr<WebMessageReceivedArgs> RaiseWebMessageReceived(const std::string& source, const std::string& json);
  ComPtr<WebResourceRequestedArgs> RaiseWebResourceRequested(
      const std::string& uri, const std::string& method = "GET",
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
  void RaiseWindowCloseRequested();
  ComPtr<DOMContentLoadedArgs> RaiseDOMContentLoaded();
  // Null when the host never asked for a receiver of that event.
  ComPtr<DevToolsProtocolEventArgs> RaiseDevToolsProtocolEvent(const std::string& eventName, const std::string& json);

  // Runs `task` later from the creating thread's message loop, this web view
  // kept alive until then (the queued variant of any Raise*).
  void Queue(std::function<void()> task);
  // A click by the page's user on a link to `uri`: a navigation the page
  // starts, played like Navigate.
  void SimulateLinkClick(const std::string& uri);
  // Ends the view (the controller's Close): later calls fail, a pending
  // navigation is dropped.
  void MarkClosed();
  bool closed() const { return closed_; }

  // Page state.
  std::string source = "about:blank";
  std::string title;
  bool containsFullScreenElement = false;
  std::vector<HistoryEntry> history;
  int historyIndex = -1;  // -1: nothing shown yet

  // What the host set up.
  ComPtr<Settings> settings;
  ComPtr<CookieManager> cookieManager;
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> webResourceFilters;
  std::vector<std::string> hostObjects;
  // The messages posted to the page, as JSON, in order.
  std::vector<std::string> postedWebMessages;
  // The automation object published under each name (not held: a host object
  // outlives its publication).
  std::map<std::string, IDispatch*> hostObjectValues;
  std::map<std::string, std::string> virtualHosts;  // host name -> folder

  engine::EventList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  engine::EventList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  engine::EventList<ICoreWebView2ContentLoadingEventHandler> contentLoading;
  engine::EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> containsFullScreenElementChanged;
  engine::EventList<ICoreWebView2DocumentTitleChangedEventHandler> documentTitleChanged;
  engine::EventList<ICoreWebView2FrameNavigationStartingEventHandler> frameNavigationStarting;
  engine::EventList<ICoreWebView2FrameNavigationCompletedEventHandler> frameNavigationCompleted;
  engine::EventList<ICoreWebView2HistoryChangedEventHandler> historyChanged;
  engine::EventList<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  engine::EventList<ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
  engine::EventList<ICoreWebView2ProcessFailedEventHandler> processFailed;
  engine::EventList<ICoreWebView2ScriptDialogOpeningEventHandler> scriptDialogOpening;
  engine::EventList<ICoreWebView2SourceChangedEventHandler> sourceChanged;
  engine::EventList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  engine::EventList<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  engine::EventList<ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested;
  engine::EventList<ICoreWebView2DOMContentLoadedEventHandler> domContentLoaded;
  engine::EventList<ICoreWebView2DownloadStartingEventHandler> downloadStarting;
  engine::EventList<ICoreWebView2ContextMenuRequestedEventHandler> contextMenuRequested;
  std::map<std::string, ComPtr<DevToolsEventReceiver>> devToolsReceivers;

 protected:
  bool IsClosed() const override { return closed_; }

 private:
  // One navigation being played; see navigation.cpp.
  struct Navigation;
  enum class Stage;
  void Begin(std::shared_ptr<Navigation> navigation);
  void Step(const std::shared_ptr<Navigation>& navigation, Stage stage, std::size_t frame);
  void Next(const std::shared_ptr<Navigation>& navigation, Stage stage, std::size_t frame = 0);
  void CancelPending();
  HRESULT StartNavigation(const std::string& uri, std::optional<std::string> html);

  bool closed_ = false;
  std::shared_ptr<Navigation> pending_;
};

}  // namespace fake_engine
