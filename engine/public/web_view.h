#pragma once
// The web view: navigation and history, page state, scripts, host objects,
// DevTools, capture and its events, and the later versions that add cookies,
// virtual hosts, downloads, the task manager, PDF, context menus and printing.
// Each version derives the one before and is reached by QueryInterface.

#include "engine/public/handlers.h"
#include "runtime/com/automation.h"

struct ICoreWebView2 : IUnknown {
  static constexpr GUID IID = "{969D7542-A0BC-4301-97AF-2D6D24CE2528}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Settings(ICoreWebView2Settings** settings) = 0;
  // The top document's address ("about:blank" for string content).
  virtual HRESULT get_Source(LPWSTR* uri) = 0;
  virtual HRESULT Navigate(LPCWSTR uri) = 0;
  // Shows the markup as the document.
  virtual HRESULT NavigateToString(LPCWSTR htmlContent) = 0;
  virtual HRESULT GoBack() = 0;
  virtual HRESULT GoForward() = 0;
  virtual HRESULT Reload() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT get_CanGoBack(BOOL* canGoBack) = 0;
  virtual HRESULT get_CanGoForward(BOOL* canGoForward) = 0;
  virtual HRESULT get_DocumentTitle(LPWSTR* title) = 0;
  virtual HRESULT get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;

  virtual HRESULT add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                         EventRegistrationToken* token) = 0;
  virtual HRESULT remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* eventHandler,
                                          EventRegistrationToken* token) = 0;
  virtual HRESULT remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                                     EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* eventHandler,
                                           EventRegistrationToken* token) = 0;
  virtual HRESULT remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT add_FrameNavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* eventHandler,
                                              EventRegistrationToken* token) = 0;
  virtual HRESULT remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT add_FrameNavigationCompleted(
      ICoreWebView2FrameNavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                                     EventRegistrationToken* token) = 0;
  virtual HRESULT remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                                         EventRegistrationToken* token) = 0;
  virtual HRESULT remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler,
                                          EventRegistrationToken* token) = 0;
  virtual HRESULT remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                    EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ProcessFailed(EventRegistrationToken token) = 0;
  virtual HRESULT add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler,
                                          EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                    EventRegistrationToken* token) = 0;
  virtual HRESULT remove_SourceChanged(EventRegistrationToken token) = 0;
  // Delivers the value to the top document's
  // window.chrome.webview.addEventListener('message', ...) listeners as
  // event.data; E_INVALIDARG when the text is not JSON.
  virtual HRESULT PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  // Delivers the text as a string.
  virtual HRESULT PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  // The top document's window.chrome.webview.postMessage(value).
  virtual HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* eventHandler,
                                         EventRegistrationToken* token) = 0;
  virtual HRESULT remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                                           EventRegistrationToken* token) = 0;
  virtual HRESULT remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* eventHandler,
                                           EventRegistrationToken* token) = 0;
  virtual HRESULT remove_WindowCloseRequested(EventRegistrationToken token) = 0;
  // Requests matching the address pattern and context raise
  // WebResourceRequested: "*" stands for any run of characters, letters
  // match either case in the scheme and host; CONTEXT_ALL takes every kind.
  // E_INVALIDARG for an empty pattern or an unknown context.
  virtual HRESULT AddWebResourceRequestedFilter(LPCWSTR uri,
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  // Removes a filter added with the same pattern and context; fails with
  // ERROR_NOT_FOUND when there is none.
  virtual HRESULT RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;

  // Runs the script in the top document; the handler gets its value as JSON.
  virtual HRESULT ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // Publishes an automation object (a VT_DISPATCH variant) to page scripts
  // under the name.
  virtual HRESULT AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                   ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  // Writes an image of the view into imageStream.
  virtual HRESULT CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
                                 ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  // The developer tools for the page, in a window of their own, while
  // AreDevToolsEnabled is on (off: HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)).
  // Without browser windows HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
  virtual HRESULT OpenDevToolsWindow() = 0;
};

struct ICoreWebView2_2 : ICoreWebView2 {
  static constexpr GUID IID = "{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}"_guid;
  using Inherited = ICoreWebView2;

  virtual HRESULT NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  virtual HRESULT add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* eventHandler,
                                       EventRegistrationToken* token) = 0;
  virtual HRESULT remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  virtual HRESULT get_CookieManager(ICoreWebView2CookieManager** cookieManager) = 0;
  // Sends a DevTools protocol method on the page's session.
  virtual HRESULT CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  static constexpr GUID IID = "{0E497CCB-C1A1-499D-94F8-90C165BD110F}"_guid;
  using Inherited = ICoreWebView2_2;

  // Serves the folder's files under https://hostName/.
  virtual HRESULT SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath,
                                                    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;
  virtual HRESULT ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  static constexpr GUID IID = "{8839B799-6BC4-44CF-89A0-E81143C756D6}"_guid;
  using Inherited = ICoreWebView2_3;

  virtual HRESULT add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* eventHandler,
                                       EventRegistrationToken* token) = 0;
  virtual HRESULT remove_DownloadStarting(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_6 : ICoreWebView2_4 {
  static constexpr GUID IID = "{DC9AE0E9-F0FA-409B-A789-05CED91315DC}"_guid;
  using Inherited = ICoreWebView2_4;

  // The engine's task manager in a window of its own, or brought forward when
  // open. Without a display HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
  virtual HRESULT OpenTaskManagerWindow() = 0;
};

struct ICoreWebView2_7 : ICoreWebView2_6 {
  static constexpr GUID IID = "{9F3DFFF6-A6AC-4C2A-8042-4C98BC4256C7}"_guid;
  using Inherited = ICoreWebView2_6;

  // printSettings null: the engine's defaults.
  virtual HRESULT PrintToPdf(LPCWSTR resultFilePath, ICoreWebView2PrintSettings* printSettings,
                             ICoreWebView2PrintToPdfCompletedHandler* handler) = 0;
};

struct ICoreWebView2_11 : ICoreWebView2_7 {
  static constexpr GUID IID = "{2267FCD4-C2BA-48D2-BC12-D3CBB6C44C78}"_guid;
  using Inherited = ICoreWebView2_7;

  virtual HRESULT add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* eventHandler,
                                           EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ContextMenuRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_16 : ICoreWebView2_11 {
  static constexpr GUID IID = "{1C732576-F112-4B5F-BE6F-3EC08BE6B731}"_guid;
  using Inherited = ICoreWebView2_11;

  // The system's print dialog (GTK's) where the host has a display, for
  // either kind: the page has no browser window whose own preview could
  // show. Without a display HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
  virtual HRESULT ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND printDialogKind) = 0;
  // printSettings null: the engine's defaults. The printer is the system's
  // printing service's (CUPS); no service or no such printer completes with
  // PRINTER_UNAVAILABLE.
  virtual HRESULT Print(ICoreWebView2PrintSettings* printSettings, ICoreWebView2PrintCompletedHandler* handler) = 0;
  virtual HRESULT PrintToPdfStream(ICoreWebView2PrintSettings* printSettings,
                                   ICoreWebView2PrintToPdfStreamCompletedHandler* handler) = 0;
};
