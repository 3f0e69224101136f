#pragma once
// TVuvWinWebBrowser: the back end that drives the engine for one control. It
// answers every operation of the contract; while it has no engine objects
// each operation does nothing and each query answers its empty value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/contract/contract.h"
#include "browser/models/context_menu.h"
#include "edge/sinks/sink.h"
#include "engine/public/webview2.h"
#include "vcl/system/object.h"

class TVuvCustomWebBrowser;
class TVuvWebBrowserDelegate;
class TMemoryStream;
class TVuvObjectDispatch;
class TProfileFolderClaim;
class TPopupMenu;

class TVuvWinWebBrowser
    : public runtime::ComImplements<TInterfacedObject, IVuvCustomWebBrowserVirtualHosting, IVuvCustomWebBrowserInfo,
                                    IVuvCustomWebBrowserEdge, IVuvCustomWebBrowserContextMenu,
                                    IVuvCustomWebBrowserPrint, IVuvCustomWebBrowserCookies,
                                    IVuvCustomWebBrowserSettings, IVuvCustomWebBrowserEx, IVuvCustomWebBrowser> {
  VUV_CLASS(TVuvWinWebBrowser, TInterfacedObject)
  // The engine's event handling reads and writes the navigation fields.
  friend class TVuvWinWebBrowserEvents;

 public:
  explicit TVuvWinWebBrowser(TVuvCustomWebBrowser* AWebControl);
  ~TVuvWinWebBrowser() override;

  TVuvCustomWebBrowser* WebControl() const { return FWebControl; }
  // The control's hooks and state for its back end; null without a control.
  TVuvWebBrowserDelegate* Delegate() const;
  const String& FullCacheFolderName() const { return FFullCacheFolderName; }
  // Recomputes the user-data folder from the cache folder and its name.
  void UpdateFullCacheFolderName();
  // Deletes the user-data folder unless another live back end claimed it.
  void DeleteCacheFolder();
  // Claims the user-data folder for this program before an engine uses it:
  // the folder is made private, and when another program holds it the next
  // free one ("EdgeCache.2", ...) is taken and becomes the cache folder name.
  // A folder a gone program left behind is cleared first while
  // AutoClearCache is on. False with `error` set when refused.
  bool ClaimCacheFolder(std::string* error);
  // The environment step of Initialize.
  void CreateEnvironment();
  // Loads the built-in page into the web view.
  void LoadInitializedPage();
  // Tells the control that the engine's start failed.
  void ReportInitializationFailed(HRESULT errorCode);
  // The control's window, created if it has none; 0 without a control.
  HWND GetControlHandle();

  // From the engine callbacks.
  HRESULT HandleEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* webViewEnvironment);
  HRESULT HandleControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* createdController);
  void HandleGotFocus();
  void HandleLostFocus();

  // DevTools: adds a sink for AEventName to the web view's receiver after
  // enabling its domain; AInternal picks the console capture's sink.
  void SubscribeDevToolsEvent(const String& AEventName, bool AInternal);
  // A console event of the capture: raised as OnGetConsoleMessage.
  void HandleConsoleEvent(const String& AEventName, const String& AJSON);
  void DevToolsMethodCompleted(const String& AMethodName, const String& AJSON);
  void DevToolsEventReceived(const String& AEventName, const String& AJSON);

  // The page's context menu (win_web_browser_context_menu.cpp): the items of
  // the latest request, created on first use and kept until the next one.
  TVuvWebBrowserContextMenuItemList* GetContextMenuList();
  const TVuvWebBrowserTargetItem& LastTargetItem() const { return FLastTargetItem; }
  HRESULT HandleContextMenuRequested(ICoreWebView2ContextMenuRequestedEventArgs* args);
  HRESULT LoadSystemMenuItems(TVuvWebBrowserContextMenuItem* AParentItem,
                              ICoreWebView2ContextMenuItemCollection* ACollection,
                              TVuvWebBrowserContextMenuItemList* AList);
  void MenuItemsFromPopupMenu(TPopupMenu* APopupMenu, TVuvWebBrowserContextMenuItemList* AList);
  HRESULT ApplyMenuItems(ICoreWebView2ContextMenuItemCollection* ACollection, TVuvWebBrowserContextMenuItemList* AList,
                         TVuvWebBrowserContextMenuItem* AParentItem);
  HRESULT HandleCustomItemSelected(ICoreWebView2ContextMenuItem* AItem);
  static TVuvWebBrowserContextMenuItem* FindMenuItemByCommandId(TVuvWebBrowserContextMenuItemList* AList,
                                                                std::int32_t ACommandId);
  // Downloads (win_web_browser_downloads.cpp).
  enum class TDownloadChange { State, BytesReceived, EstimatedEndTime };
  HRESULT HandleDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT HandleDownloadChanged(ICoreWebView2DownloadOperation* AOperation, TDownloadChange AChange);
  void CancelDownloadFromEvent(TVuvWebBrowserDownload* ADownload);
  HRESULT UpdateDownload(TVuvWebBrowserDownload* ADownload, ICoreWebView2DownloadOperation* AOperation);
  // The control's item of the engine's operation, latest first; null when
  // the host removed it.
  TVuvWebBrowserDownload* FindDownload(ICoreWebView2DownloadOperation* AOperation) const;
  // Printing, PDF and screenshots (win_web_browser_print.cpp,
  // win_web_browser_capture.cpp): the completions, each returning what the
  // engine is answered.
  HRESULT HandlePrintCompleted(HRESULT errorCode, COREWEBVIEW2_PRINT_STATUS printStatus);
  HRESULT HandlePrintToPdfCompleted(HRESULT errorCode, BOOL isSuccessful);
  HRESULT HandlePrintToPdfStreamCompleted(HRESULT errorCode, IStream* pdfStream);
  // The stream is the one this capture was written into.
  void HandleCaptureCompleted(HRESULT errorCode, TMemoryStream* AImageStream);

  // What the engine callbacks hold instead of the back end itself.
  const TVuvWinWebBrowserLink& Link() const { return FLink; }
  bool IsInitializing() const { return FIsInitializing; }
  bool HasError() const { return FError; }
  std::int32_t WebViewVersion() const { return FWebViewVersion; }
  ICoreWebView2Environment* WebBrowserEnvironment() const { return FWebBrowserEnvironment.Get(); }
  ICoreWebView2Controller* WebBrowserController() const { return FWebBrowserController.Get(); }
  ICoreWebView2* WebBrowserWebView2() const { return FWebBrowserWebView2.Get(); }

  // IVuvCustomWebBrowser
  void SetFocus() override;
  void RemoveFocus() override;
  void SetUserAgent(const String& AValue) override;
  void SetURL(const String& AValue) override;
  void SetExternalBrowser(bool AValue) override;
  void SetEnableContextMenu(bool AValue) override;
  void SetEnableShowDebugConsole(bool AValue) override;
  void SetEnableAcceleratorKeys(bool AValue) override;
  void SetCacheFolderName(const String& AValue) override;
  void SetAutoClearCache(bool AValue) override;
  void SetCacheFolder(const String& AValue) override;
  void Navigate(const String& AURL) override;
  void Navigate() override;
  void LoadHTML(const String& AHTML) override;
  void LoadFile(const String& AFile) override;
  void GoForward() override;
  void GoBack() override;
  void Reload() override;
  void CloseForm() override;
  void StopLoading() override;
  void AddBridge(const String& ABridgeName, TObject* ABridgeObject) override;
  void RemoveBridge(const String& ABridgeName) override;
  void UpdateBounds() override;
  void CaptureScreenShot() override;
  void UpdateVisible() override;
  void UpdateEnabled() override;
  void BeforeChangeParent() override;
  void Initialize() override;
  void DeInitialize() override;
  void ClearCache() override;
  void ShowDebugConsole() override;
  String GetUserAgent() override;
  String GetURL() override;
  bool GetExternalBrowser() override;
  bool GetEnableContextMenu() override;
  bool GetEnableShowDebugConsole() override;
  bool GetEnableAcceleratorKeys() override;
  void ExecuteJavaScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                         const TNotifyEvent& ACallback) override;
  void* NativeEnvironment() override;
  void* NativeBrowser() override;
  void GetWebBrowserInstance(ComPtr<IInterface>& AInstance) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  bool ReservedQuery() override;
  bool IsFMXBrowser() override;
  String GetCacheFolderName() override;
  bool GetAutoClearCache() override;
  String GetCacheFolder() override;
  void ReservedOperation() override;

  // IVuvCustomWebBrowserEx
  void OpenTaskManager() override;
  void NavigateWithData(const String& AURI, const String& AMethod, const String& ABody, TStrings* AHeaders) override;
  void NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream, TStrings* AHeaders) override;

  // IVuvCustomWebBrowserInfo
  String GetDocumentTitle() override;
  bool GetContainsFullScreenElement() override;
  HWND GetParentWindow() override;
  String GetBrowserVersion() override;
  String GetUserDataFolder() override;

  // IVuvCustomWebBrowserSettings
  bool GetEnableScript() override;
  void SetEnableScript(bool AValue) override;
  bool GetAllowExternalDrop() override;
  void SetAllowExternalDrop(bool AValue) override;

  // IVuvCustomWebBrowserCookies
  void GetCookies(const String& AURI) override;
  void AddCookie(const TVuvWebBrowserCookie& ACookie) override;
  void DeleteAllCookies() override;
  void DeleteCookie(const String& AName, const String& ADomain, const String& APath) override;

  // IVuvCustomWebBrowserPrint
  void ShowPrintUI() override;
  void Print() override;
  void Print(const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDFStream() override;
  void PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) override;
  void PrintToPDF(const String& AFileName) override;

  // IVuvCustomWebBrowserEdge
  void SubscribeDevtools(const String& AEventName) override;
  void CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) override;
  void EnableDevToolsDomain(const String& AEventName, const String& AParametersAsJSON) override;
  void DisableDevToolsDomain(const String& AEventName) override;
  void SubscribeConsoleEvents() override;
  void CancelDownload(TVuvWebBrowserDownload* ADownload) override;
  void PauseDownload(TVuvWebBrowserDownload* ADownload) override;
  void ResumeDownload(TVuvWebBrowserDownload* ADownload) override;

  // IVuvCustomWebBrowserVirtualHosting
  void SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                         TVuvWebBrowserHostResourceAccessKind AAccessKind) override;
  void ClearVirtualHostNameToFolderMapping(const String& AHostName) override;

 private:
  template <class Settings = ICoreWebView2Settings>
  ComPtr<Settings> WebViewSettings();
  void RegisterEvents();
  void RemoveEvents();
  // Publishes the host object "bridge" to page scripts (not in the designer).
  void PublishRemoteObject();
  // Frees every bridge dispatcher with its object.
  void FreeBridges();
  // Deletes the folders "<asked>.N" after the one claimed that programs now
  // gone left behind.
  void DeleteLeftBehindCacheFolders(const String& asked, int claimed);
  // An engine print-settings object: the record's values sent in their
  // order and under their conditions, or, without a record, as the engine
  // makes it. Null without the engine interface or when none is made.
  ComPtr<ICoreWebView2PrintSettings> CreatePrintSettings(const TVuvWebBrowserPrintSettings* APrintSettings);
  // Each with the host's settings, or the engine's defaults when null.
  void PrintWith(const TVuvWebBrowserPrintSettings* APrintSettings);
  void PrintToPDFStreamWith(const TVuvWebBrowserPrintSettings* APrintSettings);
  void PrintToPDFWith(const String& AFileName, const TVuvWebBrowserPrintSettings* APrintSettings);
  // Whether another live back end claimed `folder` (CachedFolders).
  bool ClaimedByAnother(const String& folder) const;
  // ClearCache under a running browser: what the browser lets go of itself
  // (its cache, cookies and the page's storage), through the protocol.
  void ClearRunningBrowserData();
  // DeleteCacheFolder at teardown: put off until the browser has ended.
  void DeleteCacheFolderAtTeardown();
  // Lets go of the claim, deleting its folder later first when AutoClearCache
  // is on and no other back end uses it.
  void ReleaseCacheClaim();
  // Ends the change notifications of one download, or of all.
  void UnsubscribeDownload(ICoreWebView2DownloadOperation* AOperation);
  void UnsubscribeDownloads();

  bool FFocusChanging = false;
  bool FIsInitializing = false;
  TMemoryStream* FImageStream = nullptr;
  TMemoryStream* FBodyStream = nullptr;
  bool FError = false;
  String FSaveURL;
  String FCustomBridge;
  // The host object "bridge" and the tracked custom bridge; each owns its
  // object. Custom bridges no longer tracked stay published until the next
  // DeInitialize, which frees them with the tracked ones.
  TVuvObjectDispatch* FRemoteObjectDispatch = nullptr;
  TVuvObjectDispatch* FCustomObjectDispatch = nullptr;
  std::vector<TVuvObjectDispatch*> FUntrackedDispatches;
  std::int32_t FWebViewVersion = 0;
  bool FEnableAcceleratorKeys = true;
  bool FExternalBrowser = false;
  String FURL;
  // The address the control showed before a navigation its host cancelled:
  // `URL` goes back to it, and the cancelled navigation's end keeps it.
  std::optional<String> FURLBeforeCancel;
  TVuvCustomWebBrowser* FWebControl = nullptr;
  String FCacheFolderName;
  bool FAutoClearCache = true;
  String FCacheFolder;
  String FFullCacheFolderName;
  // The name the host gave, before a suffix for a folder another program uses.
  String FCacheFolderNameAsked;
  std::shared_ptr<TProfileFolderClaim> FCacheClaim;
  bool FCacheClaimInDesigner = false;  // nothing is deleted in the designer

  ComPtr<ICoreWebView2Environment> FWebBrowserEnvironment;
  ComPtr<ICoreWebView2Controller> FWebBrowserController;
  ComPtr<ICoreWebView2> FWebBrowserWebView2;
  EventRegistrationToken FEventTokenLF{}, FEventTokenGF{}, FEventTokenNC{}, FEventTokenNS{}, FEventTokenA{},
      FEventTokenCCM{}, FEventTokenDCL{}, FEventTokenCL{}, FEventTokenCFSEC{}, FEventTokenDTC{}, FEventTokenFNS{},
      FEventTokenFNC{}, FEventTokenHC{}, FEventTokenNWR{}, FEventTokenPR{}, FEventTokenPF{}, FEventTokenSDO{},
      FEventTokenSC{}, FEventTokenWMR{}, FEventTokenWRR{}, FEventTokenWCR{}, FEventTokenZFC{}, FEventTokenDS{};
  // The receivers of the DevTools subscriptions, kept while the web view
  // lives: an event reaches a subscription only while its receiver exists.
  std::vector<ComPtr<ICoreWebView2DevToolsProtocolEventReceiver>> FDevToolsReceivers;
  TVuvWebBrowserTargetItem FLastTargetItem;
  std::unique_ptr<TVuvWebBrowserContextMenuItemList> FContextMenuList;
  // Each download's change notifications, removed with its item or at teardown.
  struct TDownloadSubscription {
    ComPtr<ICoreWebView2DownloadOperation> Operation;
    EventRegistrationToken StateChanged{}, EstimatedEndTimeChanged{}, BytesReceivedChanged{};
  };
  std::vector<TDownloadSubscription> FDownloadSubscriptions;
  // Cleared when this back end goes, so late engine callbacks find nothing.
  TVuvWinWebBrowserLink FLink;
};

// The running program's file name without its extension ("App" for App.exe).
String ProgramBaseName();
