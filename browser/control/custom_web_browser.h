#pragma once
// TVuvCustomWebBrowser: the engine-neutral browser control. It gets its back
// end from the platform services registry when it is constructed, forwards
// every operation to it through the back-end contract, and turns the back
// end's notifications into its events. Without a back end every operation does
// nothing and every query answers its empty value.

#include <atomic>
#include <cstdint>
#include <memory>

#include "browser/contract/contract.h"
#include "browser/contract/web_browser_delegate.h"
#include "browser/models/downloads.h"
#include "browser/models/events.h"
#include "vcl/pack/vuv_custom_control.h"
#include "vcl/system/datetime.h"
#include "browser/models/cookie.h"
#include "browser/models/print_settings.h"
#include "browser/models/log_entry.h"
#include "browser/models/download_state.h"
#include "browser/models/context_menu_target.h"

class TVuvWebBrowserSettings;
class TVuvWebBrowserDownloads;
class TVuvScriptList;
class TVuvWebBrowserDocumentReadyStateThread;
class TBitmap;
class TCanvas;

// The back end keeps a plain reference to its control and reaches it only
// through its public part and TVuvWebBrowserDelegate.
class TVuvCustomWebBrowser : public TVuvCustomControl,
                             public TVuvWebBrowserDownloadOwner,
                             public TVuvWebBrowserDelegate {
  VUV_CLASS(TVuvCustomWebBrowser, TVuvCustomControl)

 public:
  explicit TVuvCustomWebBrowser(TComponent* AOwner);
  ~TVuvCustomWebBrowser() override;

  // Virtual operations, in slot order (protected ones are grouped below but
  // keep their place in this order by declaration).
 protected:
  virtual bool CanShowBrowser() override;
  virtual bool UseClientIdentifierCheck();
  virtual void DeleteServiceCookies();

 public:
  virtual void StartDocumentReadyStateThread();

 protected:
  virtual void DoBeforeCreateWebBrowser();
  virtual void DoDocumentComplete() override;
  virtual void DoHardwareButtonClicked() override;
  virtual void DoCloseForm() override;
  virtual void DoCaptureScreenShot(TVuvBitmap* AScreenShot) override;
  virtual void DoBeforeNavigate(TVuvCustomWebBrowserBeforeNavigateParams& Params) override;
  virtual void DoNavigateComplete(TVuvCustomWebBrowserNavigateCompleteParams& Params) override;
  virtual void DoInitialized() override;
  // Raised at run time only, beside any message the back end shows.
  virtual void DoInitializationFailed(HRESULT AErrorCode) override;
  virtual void DoAcceleratorKeyPressed(std::uint16_t& AKey) override;

 public:
  virtual void Navigate();
  virtual void Navigate(const String& AURL);
  virtual void ExecuteJavaScript(const String& AScript, const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent = {},
                                 bool AImmediate = false);
  virtual String ExecuteJavaScriptSync(const String& AScript);
  virtual void LoadHTML(const String& AHTML);
  virtual void LoadFile(const String& AFile);
  virtual void Initialize();
  virtual void DeInitialize();
  virtual void GoForward();
  virtual void GoBack();
  virtual void Reload();
  virtual void StopLoading();
  virtual void AddBridge(const String& ABridgeName, TObject* ABridgeObject);
  virtual void RemoveBridge(const String& ABridgeName);
  virtual void CaptureScreenShot();
  virtual void ShowDebugConsole();
  virtual String GetBridgeCommunicationLayer(const String& ABridgeName);
  virtual void* NativeEnvironment();
  virtual void* NativeBrowser();
  virtual bool IsFMXBrowser();
  virtual bool CanGoBack();
  virtual bool CanGoForward();
  virtual ComPtr<IInterface> GetWebBrowserInstance();

 protected:
  virtual void DoCustomContextMenuItemSelected(TVuvWebBrowserCustomContextMenuItem* ASelectedItem) override;
  void DoGetContextMenu(const TVuvWebBrowserTargetItem& ATarget, TVuvWebBrowserContextMenuItemList* AContextMenu) override;
  void DoGetPopupMenuForContextMenu(const TVuvWebBrowserTargetItem& ATarget, TPopupMenu*& APopupMenu) override;
  TPopupMenu* ContextPopupMenu() const override;
  bool UsePopupMenuAsContextMenu() const override;
  double PaintScaleFactor() const override;
  POINT ClientPointToScreen(POINT APoint) const override;

 public:
  virtual TVuvWebBrowserPrintSettings InitialPrintSettings();

 protected:
  virtual void DoGetPrintPDFStream(TMemoryStream* AStream) override;
  virtual void DoGetCookies(const TVuvWebBrowserCookieArray& ACookies) override;
  virtual void DoPrintedToPDF(bool ASuccessful) override;
  virtual void DoPrinted(bool ASuccessful) override;

 public:
  virtual void OpenTaskManager();
  virtual void GetCookies(const String& AURI);
  virtual void AddCookie(const TVuvWebBrowserCookie& ACookie);
  virtual void DeleteAllCookies();
  virtual void DeleteCookie(const String& AName, const String& ADomain, const String& APath);
  virtual void SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                                 TVuvWebBrowserHostResourceAccessKind AAccessKind);
  virtual void ClearVirtualHostNameToFolderMapping(const String& AHostName);
  virtual void ShowPrintUI();
  virtual void Print(const TVuvWebBrowserPrintSettings& APrintSettings);
  virtual void Print();
  virtual void PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings);
  virtual void PrintToPDFStream();
  virtual void PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings);
  virtual void PrintToPDF(const String& AFileName);
  virtual void NavigateWithData(const String& AURI, const String& AMethod, const String& ABody, TStrings* AHeaders);
  virtual void NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream, TStrings* AHeaders);
  virtual void ClearCache();
  virtual void SubscribeDevtools(const String& AEventName);
  virtual void CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON);

 protected:
  virtual void DoDevToolsMethodCompleted(const String& AEventName, const String& AJSONResponse) override;
  virtual void DoDevToolsSubscribedEvent(const String& AEventName, const String& AJSONResponse) override;
  virtual void DoGetConsoleMessage(const TVuvWebBrowserLogEntry& ALogEntry) override;
  virtual void SubscribeConsoleEvents();
  virtual void DoDownloadStarted(TVuvWebBrowserDownload* ADownload, bool& ASilent, bool& APause, bool& AResume,
                                 bool& ACancel) override;
  virtual void DoDownloadStateChanged(TVuvWebBrowserDownload* ADownload, TVuvWebBrowserDownloadState AState,
                                      bool& APause, bool& AResume, bool& ACancel) override;
  virtual void DoDownloadBytesReceivedChanged(TVuvWebBrowserDownload* ADownload, std::int64_t ABytesReceived,
                                              bool& APause, bool& AResume, bool& ACancel) override;
  virtual void DoDownloadEstimatedEndTimeChanged(TVuvWebBrowserDownload* ADownload, TDateTime ATime, bool& APause,
                                                 bool& AResume, bool& ACancel) override;

 public:
  virtual String GetDownloadInterruptReasonText(TVuvWebBrowserDownloadInterruptReason AReason);
  virtual String GetDownloadStateText(TVuvWebBrowserDownloadState AState);

 protected:
  virtual String GetDocumentTitle();
  virtual bool GetContainsFullScreenElement();
  virtual HWND GetParentWindow();
  virtual String GetBrowserVersion();
  virtual String GetUserDataFolder();
  virtual void DoContainsFullScreenElementChanged() override;
  virtual void DoDocumentTitleChanged() override;
  virtual void DoBeforeFrameNavigate(TVuvCustomWebBrowserBeforeFrameNavigateParams& Params) override;
  virtual void DoFrameNavigateComplete(TVuvCustomWebBrowserFrameNavigateCompleteParams& Params) override;
  virtual void DoHistoryChanged() override;
  virtual void DoNewWindowRequested(TVuvWebBrowserNewWindowRequestedParams& Params) override;
  virtual void DoPermissionRequested(TVuvWebBrowserPermissionRequestedParams& Params) override;
  virtual void DoProcessFailed(TVuvWebBrowserProcessFailedParams& Params) override;
  virtual void DoScriptDialogOpening(TVuvWebBrowserScriptDialogOpeningParams& Params) override;
  virtual void DoSourceChanged(TVuvWebBrowserSourceChangedParams& Params) override;
  virtual void DoWebMessageReceived(TVuvWebBrowserWebMessageReceivedParams& Params) override;
  virtual void DoWebResourceRequested(TVuvWebBrowserWebResourceRequestedParams& Params) override;
  virtual void DoWindowCloseRequested() override;
  virtual void DoZoomFactorChanged() override;
  virtual bool ReinitializeOnRecreateWnd();
  virtual bool ShowInitializedPage() override;

 public:
  void SetParent(TWinControl* AParent) override;
  void SetEnabled(bool value) override;
  void Loaded() override;
  String GetDocumentationAddress() const override;

  // Properties (getter and setter named after each).
  String GetURL();
  void SetURL(const String& AValue);
  String GetVersion() const override;
  bool GetDesigntimeEnabled() const { return FDesigntimeEnabled; }
  void SetDesigntimeEnabled(bool AValue);
  TVuvWebBrowserSettings* GetSettings() const { return FSettings; }
  void SetSettings(TVuvWebBrowserSettings* AValue);
  TVuvWebBrowserDownloads* GetDownloads() const { return FDownloads; }

  bool GetEnableContextMenu();
  void SetEnableContextMenu(bool AValue);
  bool GetEnableShowDebugConsole();
  void SetEnableShowDebugConsole(bool AValue);
  bool GetEnableAcceleratorKeys();
  void SetEnableAcceleratorKeys(bool AValue);
  String GetCacheFolder();
  void SetCacheFolder(const String& AValue);
  String GetCacheFolderName();
  void SetCacheFolderName(const String& AValue);
  bool GetAutoClearCache();
  void SetAutoClearCache(bool AValue);
  String GetUserAgent();
  void SetUserAgent(const String& AValue);

  // State the back end reads.
  bool Initialized() const override { return FInitialized; }
  bool CanDestroyDispatch() const override { return FCanDestroyDispatch; }
  // Read by the document-ready thread while the user-interface thread writes it.
  bool Ready() const override { return FReady.load(); }
  // The back end, for the back end's own companions; null without one.
  IVuvCustomWebBrowser* WebBrowser() const { return FWebBrowser.Get(); }

  // Whether the engine's loader library is loaded; the design-time placeholder
  // asks. The engine's host sets it; unset counts as not loaded.
  using TEngineLoaderLoadedQuery = bool (*)();
  static inline TEngineLoaderLoadedQuery EngineLoaderLoaded = nullptr;
  // Height of the design-time caption in Montserrat 12, measured on a 1x1
  // bitmap canvas (no control or window needed).
  static int DesignTimeCaptionHeight();
  // What the control paints on: controls have no window surface here, so it
  // is an off-screen bitmap, made on first use and sized to the control when
  // painting.
  TCanvas* GetCanvas();

  // Download control on behalf of the items of Downloads.
  void CancelDownload(TVuvWebBrowserDownload* ADownload) override;
  void PauseDownload(TVuvWebBrowserDownload* ADownload) override;
  void ResumeDownload(TVuvWebBrowserDownload* ADownload) override;

  // Stops the document-ready thread and waits for it.
  void StopDocumentReadyStateThread();
  // Advances the script queue; shaped as a notify handler, ignores its sender.
  void ProcessNextScript(TObject* Sender);
  // Document readiness: asks the page for document.readyState; the answer
  // arrives through DoCheckReadyState and may set the ready flag.
  void CheckApplicationInitialized();
  // Runs one readiness script beside the queue; its answer goes to `AAnswer`
  // while the control lives, and ends the poll in flight.
  void PollReadiness(const String& AScript, void (TVuvCustomWebBrowser::*AAnswer)(const String&));
  void DoCheckReadyState(const String& AValue);
  void DoCheckClientIdentifier(const String& AValue);

  // Events.
  TVuvCustomWebBrowserNavigateComplete OnNavigateComplete;
  TVuvCustomWebBrowserBeforeNavigate OnBeforeNavigate;
  TNotifyEvent OnHardwareButtonClicked;
  TNotifyEvent OnInitialized;
  TVuvWebBrowserInitializationFailed OnInitializationFailed;
  TNotifyEvent OnCloseForm;
  TNotifyEvent OnDocumentComplete;
  TVuvCustomWebBrowserCaptureScreenShot OnCaptureScreenShot;
  TVuvWebBrowserOnGetContextMenu OnGetContextMenu;
  TVuvWebBrowserOnGetCookies OnGetCookies;
  TVuvWebBrowserOnGetPrintPDFStream OnGetPrintPDFStream;
  TVuvCustomWebBrowserOnExecuteSuccessful OnPrintedToPDF;
  TVuvCustomWebBrowserOnExecuteSuccessful OnPrinted;
  TVuvWebBrowserOnCustomContextMenuItemSelected OnCustomContextMenuItemSelected;
  TVuvWebBrowserOnGetPopupMenuForContextMenu OnGetPopupMenuForContextMenu;
  TVuvWebBrowserOnGetDevTools OnDevToolsSubscribedEvent;
  TVuvWebBrowserOnGetDevTools OnDevToolsMethodCompleted;
  TVuvCustomWebBrowserOnGetConsoleMessage OnGetConsoleMessage;
  TVuvWebBrowserOnDownloadStarted OnDownloadStarted;
  TVuvWebBrowserOnDownloadStateChanged OnDownloadStateChanged;
  TVuvWebBrowserOnDownloadBytesChanged OnDownloadBytesReceivedChanged;
  TNotifyEvent OnContainsFullScreenElementChanged;
  TNotifyEvent OnDocumentTitleChanged;
  TVuvWebBrowserFrameNavigateComplete OnFrameNavigateComplete;
  TVuvWebBrowserBeforeFrameNavigate OnBeforeFrameNavigate;
  TNotifyEvent OnHistoryChanged;
  TVuvWebBrowserNewWindowRequested OnNewWindowRequested;
  TVuvWebBrowserPermissionRequested OnPermissionRequested;
  TVuvWebBrowserProcessFailed OnProcessFailed;
  TVuvWebBrowserScriptDialogOpening OnScriptDialogOpening;
  TVuvWebBrowserSourceChanged OnSourceChanged;
  TVuvWebBrowserWebMessageReceivedChanged OnWebMessageReceived;
  TVuvWebBrowserWebResourceRequested OnWebResourceRequested;
  TNotifyEvent OnWindowCloseRequested;
  TNotifyEvent OnZoomFactorChanged;
  TVuvWebBrowserOnDownloadTimeChanged OnDownloadEstimatedEndTimeChanged;

 protected:
  // Platform overrides.
  void CreateWnd() override;
  void DoEnter() override;
  void DoExit() override;
  void CMVisibleChanged() override;
  void UpdateControlAfterResize() override;
  void ChangeScale(double ANewScaleFactor, double AOldScaleFactor) override;
  // In the designer: a caption strip to grab the control by, or why the
  // engine cannot start.
  void PaintDesignTime() override;

 private:
  template <class I>
  ComPtr<I> BackEndAs() const {
    return FWebBrowser ? FWebBrowser.template As<I>() : ComPtr<I>();
  }
  void DocumentReadyStateThreadTerminated(TObject* Sender);
  // ProcessNextScript as the queue's callback; it does nothing once this
  // control is gone.
  TNotifyEvent NextScriptCallback();

  // Cleared when the control goes: closures the back end runs later (script
  // results, readiness answers) hold it instead of the control.
  const std::shared_ptr<TVuvCustomWebBrowser*> FLiveLink;

  bool FInitializeEventCalled = false;
  bool FDesigntimeEnabled = true;
  bool FCanDestroyDispatch = true;
  String FSyncValue;
  bool FSyncValueExecuted = false;
  bool FThreadDone = false;
  std::atomic<bool> FReady = false;
  // A readiness poll is waiting for the engine's answer.
  bool FReadyPollInFlight = false;
  // Counts the engines the queue has outlived (each DeInitialize).
  int FScriptGeneration = 0;
  bool FInitialized = false;
  TVuvScriptList* FScriptList = nullptr;
  TVuvWebBrowserDocumentReadyStateThread* FDocumentReadyStateThread = nullptr;
  ComPtr<IVuvCustomWebBrowser> FWebBrowser;
  String FURL;
  bool FExternalBrowser = false;
  bool FEnableShowDebugConsole = true;
  bool FEnableAcceleratorKeys = true;
  bool FEnableContextMenu = true;
  TVuvWebBrowserSettings* FSettings = nullptr;
  TVuvWebBrowserDownloads* FDownloads = nullptr;
  std::shared_ptr<TBitmap> FPaintBitmap;

  friend class TVuvCustomWebBrowserSettings;
};
