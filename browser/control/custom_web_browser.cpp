/*
 * Forwards a visual control's calls to an engine back end made by a registered platform factory,
 * and raises the control's events when that back end calls its Do hooks. Optional features are
 * asked of the same back end at each use and do nothing where it lacks them. Queued scripts run
 * one at a time, each completion starting the next. Bringing the engine down clears that queue and
 * moves a generation number on, so late completions are ignored. A shared link to the control,
 * nulled on destruction, protects callbacks that outlive it. Page readiness is found by polling
 * the document through the same queue.
 */
#include "browser/control/custom_web_browser.h"

#include "browser/control/document_ready_state_thread.h"
#include "browser/models/download_texts.h"
#include "browser/models/downloads.h"
#include "browser/models/script.h"
#include "browser/services/platform_services.h"
#include "browser/settings/web_browser_settings.h"
#include "runtime/system/sleep.h"
#include "runtime/window/messages.h"
#include "vcl/forms/application.h"

VUV_REGISTER_CLASS(TVuvCustomWebBrowser) {}

namespace {

// The factory service registered for the control, or null.
ComPtr<IVuvWebBrowserService> WebBrowserService() {
  // Looked up afresh for each use instead of being cached. A missing registry and an unregistered
  // factory both give an empty pointer, which every caller here tests.
  TVuvWebBrowserPlatformServices* services = TVuvWebBrowserPlatformServices::Current();
  if (!services) return {};
  ComPtr<IInterface> service;
  if (!services->SupportsPlatformService(IVuvWebBrowserService::IID, service)) return {};
  return service.As<IVuvWebBrowserService>();
}

}  // namespace

// The settings, script list, downloads and flags are set up before the factory is called, because
// it receives this control and may query it at once. Without a factory FWebBrowser stays empty:
// actions then do nothing and getters return a stored or empty value.
TVuvCustomWebBrowser::TVuvCustomWebBrowser(TComponent* AOwner)
    : TVuvCustomControl(AOwner), FLiveLink(std::make_shared<TVuvCustomWebBrowser*>(this)) {
  FSettings = new TVuvWebBrowserSettings(this);
  FCanDestroyDispatch = true;
  FDesigntimeEnabled = true;
  FScriptList = new TVuvScriptList();
  FDownloads = new TVuvWebBrowserDownloads(this);
  FExternalBrowser = false;
  FEnableShowDebugConsole = true;
  FEnableContextMenu = true;
  FEnableAcceleratorKeys = true;
  DoBeforeCreateWebBrowser();
  if (ComPtr<IVuvWebBrowserService> service = WebBrowserService()) FWebBrowser = service->CreateWebBrowser(this);
  // Keeps the current position and sets the default size. The back end is already there, so a
  // resize raised by this call can reach it.
  SetBounds(GetLeft(), GetTop(), 500, 350);
}

TVuvCustomWebBrowser::~TVuvCustomWebBrowser() {
  // Script results still on their way find no control.
  *FLiveLink = nullptr;
  // The worker was given a pointer to this control, so it has to finish before any member is taken
  // apart.
  StopDocumentReadyStateThread();
  // The factory gets the back end while the control still holds its own reference, so the object
  // is alive during the call.
  if (ComPtr<IVuvWebBrowserService> service = WebBrowserService()) service->DestroyWebBrowser(FWebBrowser);
  FreeAndNil(FDownloads);
  if (FWebBrowser) {
    // Calls the back end directly. The control's own DeInitialize would also reset the queue and
    // flags, which are about to go anyway.
    FWebBrowser->DeInitialize();
    FWebBrowser.Reset();
  }
  // Freed after the engine is down, since until then the list's first entry may be the script it
  // is running.
  FreeAndNil(FScriptList);
  FreeAndNil(FSettings);
}

// --- protected queries and hooks -------------------------------------------

bool TVuvCustomWebBrowser::CanShowBrowser() { return true; }

// Readiness then rests on document.readyState alone. An override that returns true adds the second
// question asked in DoCheckReadyState.
bool TVuvCustomWebBrowser::UseClientIdentifierCheck() { return false; }

// Goes to the factory service, so it works without a back end, unlike DeleteAllCookies, which asks
// this control's own back end.
void TVuvCustomWebBrowser::DeleteServiceCookies() {
  if (ComPtr<IVuvWebBrowserService> service = WebBrowserService()) service->DeleteCookies();
}

void TVuvCustomWebBrowser::DoBeforeCreateWebBrowser() {}

void TVuvCustomWebBrowser::DoDocumentComplete() {
  if (OnDocumentComplete) OnDocumentComplete(this);
}

void TVuvCustomWebBrowser::DoHardwareButtonClicked() {
  if (OnHardwareButtonClicked) OnHardwareButtonClicked(this);
}

void TVuvCustomWebBrowser::DoCloseForm() {
  if (OnCloseForm) OnCloseForm(this);
}

void TVuvCustomWebBrowser::DoCaptureScreenShot(TVuvBitmap* AScreenShot) {
  if (OnCaptureScreenShot) OnCaptureScreenShot(this, AScreenShot);
}

void TVuvCustomWebBrowser::DoBeforeNavigate(TVuvCustomWebBrowserBeforeNavigateParams& Params) {
  if (OnBeforeNavigate) OnBeforeNavigate(this, Params);
}

void TVuvCustomWebBrowser::DoNavigateComplete(TVuvCustomWebBrowserNavigateCompleteParams& Params) {
  if (OnNavigateComplete) OnNavigateComplete(this, Params);
}

// Marks the control ready for scripts, then applies the stored settings, and raises OnInitialized
// last so that its handler finds both done. From here on ExecuteJavaScript sends scripts to the
// engine instead of dropping them.
void TVuvCustomWebBrowser::DoInitialized() {
  SubscribeConsoleEvents();
  FInitialized = true;
  if (FSettings) FSettings->ApplySettings();
  if (OnInitialized && !FInitializeEventCalled) {
    // Set before the handler runs, so that a nested call cannot raise the event twice. With no
    // handler attached it stays false, and Loaded can still raise the event later.
    FInitializeEventCalled = true;
    OnInitialized(this);
  }
}

// Passes on the error code and leaves FInitialized alone; it does not retry. Another call to
// Initialize is needed for a new start.
void TVuvCustomWebBrowser::DoInitializationFailed(HRESULT AErrorCode) {
  if (OnInitializationFailed) OnInitializationFailed(this, AErrorCode);
}

// Raises no event and leaves the key code as the back end passed it.
void TVuvCustomWebBrowser::DoAcceleratorKeyPressed(std::uint16_t&) {}

// --- navigation ---------------------------------------------------------------

void TVuvCustomWebBrowser::Navigate() {
  // The new page has not loaded yet, so readiness found for the previous one must not carry over.
  // The navigating overload below does the same.
  FReady.store(false);
  if (FWebBrowser) FWebBrowser->Navigate();
}

void TVuvCustomWebBrowser::Navigate(const String& AURL) {
  FReady.store(false);
  if (FWebBrowser) FWebBrowser->Navigate(AURL);
}

// The back end's address wins because the page may have moved on by itself. FURL is the answer
// only while there is no back end.
String TVuvCustomWebBrowser::GetURL() { return FWebBrowser ? FWebBrowser->GetURL() : FURL; }

// Remembers the address, hands it to the back end and then navigates, since the back end's SetURL
// only stores it. An empty address is stored without navigating.
void TVuvCustomWebBrowser::SetURL(const String& AValue) {
  FURL = AValue;
  if (!FWebBrowser) return;
  FWebBrowser->SetURL(AValue);
  if (!AValue.empty()) Navigate();
}

void TVuvCustomWebBrowser::LoadHTML(const String& AHTML) {
  if (FWebBrowser) FWebBrowser->LoadHTML(AHTML);
}

void TVuvCustomWebBrowser::LoadFile(const String& AFile) {
  if (FWebBrowser) FWebBrowser->LoadFile(AFile);
}

void TVuvCustomWebBrowser::GoForward() {
  if (FWebBrowser) FWebBrowser->GoForward();
}

void TVuvCustomWebBrowser::GoBack() {
  if (FWebBrowser) FWebBrowser->GoBack();
}

void TVuvCustomWebBrowser::Reload() {
  if (FWebBrowser) FWebBrowser->Reload();
}

void TVuvCustomWebBrowser::StopLoading() {
  if (FWebBrowser) FWebBrowser->StopLoading();
}

// Without a back end the answer is false, so callers need no check of their own.
bool TVuvCustomWebBrowser::CanGoBack() { return FWebBrowser && FWebBrowser->CanGoBack(); }

bool TVuvCustomWebBrowser::CanGoForward() { return FWebBrowser && FWebBrowser->CanGoForward(); }

void TVuvCustomWebBrowser::NavigateWithData(const String& AURI, const String& AMethod, const String& ABody,
                                            TStrings* AHeaders) {
  // BackEndAs gives null when the back end does not offer the interface, and the request is then
  // dropped without an error. The other optional features follow the same pattern.
  if (auto ex = BackEndAs<IVuvCustomWebBrowserEx>()) ex->NavigateWithData(AURI, AMethod, ABody, AHeaders);
}

void TVuvCustomWebBrowser::NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream,
                                            TStrings* AHeaders) {
  if (auto ex = BackEndAs<IVuvCustomWebBrowserEx>()) ex->NavigateWithData(AURI, AMethod, ABodyStream, AHeaders);
}

// --- scripts ---------------------------------------------------------------------

void TVuvCustomWebBrowser::ExecuteJavaScript(const String& AScript,
                                             const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                                             bool AImmediate) {
  if (!FWebBrowser) return;
  // An immediate script skips the queue and gets no follow-up callback, so it neither waits for
  // queued scripts nor advances them. Before initialization the flag has no effect.
  if (AImmediate && FInitialized) {
    FWebBrowser->ExecuteJavaScript(AScript, ACompleteEvent, {});
    return;
  }
  // The entry stays at the head of the list while its script runs; ProcessNextScript removes it on
  // completion. A non-empty list therefore means that a script is in flight.
  FScriptList->Add(new TVuvScript(AScript, ACompleteEvent));
  // A count of 1 means the queue was idle, so this script has to start the chain. With A running
  // and B added, the count is 2 and nothing is sent: A's completion removes A and starts B.
  if (FScriptList->Count() == 1) {
    if (FInitialized) {
      FWebBrowser->ExecuteJavaScript(AScript, ACompleteEvent, NextScriptCallback());
    } else {
      // Before initialization the entry just added is removed again and not run, so its completion
      // event is not called.
      ProcessNextScript(this);
    }
  } else if (!FInitialized) {
    ProcessNextScript(this);
  }
}

// Runs as the completion of the head script: removes that finished entry, then sends the new head,
// if there is one, with a callback that leads back here. Calling it while a script is still
// running would remove the wrong entry.
void TVuvCustomWebBrowser::ProcessNextScript(TObject*) {
  if (!FWebBrowser) return;
  if (FScriptList->Count() > 0) FScriptList->Delete(0);
  if (FScriptList->Count() == 0) return;
  TVuvScript* head = FScriptList->Items(0);
  FWebBrowser->ExecuteJavaScript(head->GetScript(), head->GetCompleteEvent(), NextScriptCallback());
}

// Builds the completion that advances the queue. It holds the shared link and the current
// generation instead of a plain pointer, so it can arrive after the control or the engine has gone
// and then does nothing.
TNotifyEvent TVuvCustomWebBrowser::NextScriptCallback() {
  return [link = FLiveLink, generation = FScriptGeneration](TObject* Sender) {
    TVuvCustomWebBrowser* self = *link;
    // A result of an engine that has gone since belongs to a queue that went with it.
    if (self && self->FScriptGeneration == generation) self->ProcessNextScript(Sender);
  };
}

// Starts the script outside the queue and pumps messages until the answer arrives or the passes
// run out. The caller must expect other handlers to run during the call. Without a back end the
// result is empty.
String TVuvCustomWebBrowser::ExecuteJavaScriptSync(const String& AScript) {
  if (!FWebBrowser) return String();
  FSyncValue.clear();
  FSyncValueExecuted = false;
  // A local copy of the link, because the loop below must still be able to test it after a handler
  // has freed the control and its members.
  const std::shared_ptr<TVuvCustomWebBrowser*> link = FLiveLink;
  FWebBrowser->ExecuteJavaScript(
      AScript,
      [link](const String& AValue) {
        // The answer may come after the wait has ended, even after the control has gone, so the
        // link is tested before anything is written.
        if (TVuvCustomWebBrowser* self = *link) {
          self->FSyncValue = AValue;
          self->FSyncValueExecuted = true;
        }
      },
      {});
  // Keeps dispatching messages while it waits: at most 60001 passes of one
  // round of message processing and a wait of up to 1 ms that a new message
  // ends early, so the result is taken as soon as it is dispatched. A handler
  // run meanwhile may free this control: then the answer is empty.
  for (int pass = 0; pass <= 60000; ++pass) {
    Application()->ProcessMessages();
    // The link is tested first: once it is null, reading FSyncValueExecuted would touch freed
    // memory.
    if (!*link || FSyncValueExecuted) break;
    WaitMessageTimeout(1);
  }
  return *link ? FSyncValue : String();
}

// --- life cycle -------------------------------------------------------------------

void TVuvCustomWebBrowser::Initialize() {
  // At run time the first condition is enough; in the designer the engine starts only while
  // FDesigntimeEnabled is set. SetParent, Loaded and CreateWnd may all get here during one start,
  // which works because the back end ignores a call while a start is pending.
  if (!IsDesigning() || FDesigntimeEnabled) {
    if (FWebBrowser) FWebBrowser->Initialize();
  }
}

void TVuvCustomWebBrowser::DeInitialize() {
  // Cleared first, so that scripts requested during the teardown are no longer sent as if the
  // engine were up.
  FInitialized = false;
  // Scripts in flight on the engine that goes now never answer: the queue
  // would wait behind them for good once a new engine is up.
  FReadyPollInFlight = false;
  FScriptList->Clear();
  // Makes completions of the old engine harmless. A callback made at generation 0 finds 1 here and
  // returns, where it would otherwise remove the first script queued for the next engine.
  ++FScriptGeneration;
  // Lets OnInitialized be raised again when the next engine comes up.
  FInitializeEventCalled = false;
  if (FWebBrowser) FWebBrowser->DeInitialize();
}

// Runs once the component has been read from its form: starts the engine and sends the bounds,
// which may have been loaded before the back end could use them.
void TVuvCustomWebBrowser::Loaded() {
  TVuvCustomControl::Loaded();
  Initialize();
  if (FWebBrowser) FWebBrowser->UpdateBounds();
  // Covers an engine that was up before the handler was attached. The flag shared with
  // DoInitialized keeps the event to one call per start.
  if (OnInitialized && FInitialized && !FInitializeEventCalled) {
    FInitializeEventCalled = true;
    OnInitialized(this);
  }
}

void TVuvCustomWebBrowser::SetParent(TWinControl* AParent) {
  // The back end is told while the old parent is still in place; after the base call that parent
  // is no longer reachable through the control.
  if (FWebBrowser) FWebBrowser->BeforeChangeParent();
  TVuvCustomControl::SetParent(AParent);
  Initialize();
}

void TVuvCustomWebBrowser::CreateWnd() {
  const TComponent* owner = GetOwner();
  const bool ownerLoading = owner && owner->ComponentState().Contains(csLoading);
  // The engine's view belongs to the old window, so a new window needs the engine taken down and
  // started again around its creation. While the owner is loading this is left to Loaded, and a
  // control being destroyed must not start an engine.
  if (ReinitializeOnRecreateWnd() && !ownerLoading && !ComponentState().Contains(csDestroying)) {
    DeInitialize();
    TVuvCustomControl::CreateWnd();
    Initialize();
  } else {
    TVuvCustomControl::CreateWnd();
  }
}

void TVuvCustomWebBrowser::SetEnabled(bool value) {
  // The base class changes the state first, since UpdateEnabled carries no value and the back end
  // has to read it from the control. The visibility, resize and scale overrides below keep the
  // same order.
  TVuvCustomControl::SetEnabled(value);
  if (FWebBrowser) FWebBrowser->UpdateEnabled();
}

void TVuvCustomWebBrowser::CMVisibleChanged() {
  TVuvCustomControl::CMVisibleChanged();
  if (FWebBrowser) FWebBrowser->UpdateVisible();
}

void TVuvCustomWebBrowser::UpdateControlAfterResize() {
  TVuvCustomControl::UpdateControlAfterResize();
  if (FWebBrowser) FWebBrowser->UpdateBounds();
}

void TVuvCustomWebBrowser::ChangeScale(double ANewScaleFactor, double AOldScaleFactor) {
  TVuvCustomControl::ChangeScale(ANewScaleFactor, AOldScaleFactor);
  // A new scale can change the pixel size of the view, so the bounds are sent again.
  if (FWebBrowser) FWebBrowser->UpdateBounds();
}

void TVuvCustomWebBrowser::DoEnter() {
  TVuvCustomControl::DoEnter();
  // Focus inside the page belongs to the engine, so entering the control has to hand it over;
  // DoExit takes it back.
  if (FWebBrowser) FWebBrowser->SetFocus();
}

void TVuvCustomWebBrowser::DoExit() {
  TVuvCustomControl::DoExit();
  if (FWebBrowser) FWebBrowser->RemoveFocus();
}

void TVuvCustomWebBrowser::SetDesigntimeEnabled(bool AValue) {
  // Stored even at run time, where it changes nothing else: the engine is started or stopped here
  // only in the designer.
  FDesigntimeEnabled = AValue;
  if (!IsDesigning()) return;
  if (AValue && !FInitialized) Initialize();
  else DeInitialize();
}

// An override that returns false keeps the running engine when the window is recreated; CreateWnd
// then skips both the teardown and the restart.
bool TVuvCustomWebBrowser::ReinitializeOnRecreateWnd() { return true; }

bool TVuvCustomWebBrowser::ShowInitializedPage() { return true; }

String TVuvCustomWebBrowser::GetVersion() const { return u"1.3.3.1"; }

String TVuvCustomWebBrowser::GetDocumentationAddress() const {
  return u"https://www.vuv-components.example/docs/webbrowser";
}

// --- bridges, tools, engine objects -------------------------------------------

void TVuvCustomWebBrowser::AddBridge(const String& ABridgeName, TObject* ABridgeObject) {
  if (!FWebBrowser) return;
  // Removing the name first makes a second registration replace the first, so one name does not
  // stand for two objects.
  FWebBrowser->RemoveBridge(ABridgeName);
  FWebBrowser->AddBridge(ABridgeName, ABridgeObject);
}

void TVuvCustomWebBrowser::RemoveBridge(const String& ABridgeName) {
  if (FWebBrowser) FWebBrowser->RemoveBridge(ABridgeName);
}

// Builds the page script that sends a value to a bridge. For the name Foo it defines
// sendFooObjectMessage, which assigns its argument to ObjectMessage on the host object Foo, and
// returns quietly where host objects are unavailable. The name is pasted in unchanged, so it must
// consist of characters valid in a script identifier.
String TVuvCustomWebBrowser::GetBridgeCommunicationLayer(const String& ABridgeName) {
  const String lines[] = {
      u"var send" + ABridgeName + u"ObjectMessage = function(parameters) {",
      u"  var v = parameters;",
      u"if (!window.chrome || !window.chrome.webview || !window.chrome.webview.hostObjects || "
      u"!window.chrome.webview.hostObjects.sync) {",
      u"  return;",
      u"}",
      u"var obj = window.chrome.webview.hostObjects.sync." + ABridgeName + u";",
      u"  if (obj) {",
      u"    obj.ObjectMessage = v;",
      u"  }",
      u"};",
  };
  String result;
  for (const String& line : lines) {
    // Puts a carriage return between lines but not after the last: the 10 lines are joined by 9 of
    // them.
    if (!result.empty()) result += u'\r';
    result += line;
  }
  return result;
}

// Returns before there is a picture; the result comes back through DoCaptureScreenShot and its
// event.
void TVuvCustomWebBrowser::CaptureScreenShot() {
  if (FWebBrowser) FWebBrowser->CaptureScreenShot();
}

void TVuvCustomWebBrowser::ShowDebugConsole() {
  if (FWebBrowser) FWebBrowser->ShowDebugConsole();
}

void TVuvCustomWebBrowser::ClearCache() {
  if (FWebBrowser) FWebBrowser->ClearCache();
}

void TVuvCustomWebBrowser::OpenTaskManager() {
  if (auto ex = BackEndAs<IVuvCustomWebBrowserEx>()) ex->OpenTaskManager();
}

// Hands out the engine's raw object, or null before it exists. It belongs to the running engine,
// so callers should ask again after a DeInitialize.
void* TVuvCustomWebBrowser::NativeEnvironment() { return FWebBrowser ? FWebBrowser->NativeEnvironment() : nullptr; }

void* TVuvCustomWebBrowser::NativeBrowser() { return FWebBrowser ? FWebBrowser->NativeBrowser() : nullptr; }

bool TVuvCustomWebBrowser::IsFMXBrowser() { return FWebBrowser && FWebBrowser->IsFMXBrowser(); }

ComPtr<IInterface> TVuvCustomWebBrowser::GetWebBrowserInstance() {
  // The back end fills the pointer through a reference; without a back end the caller receives it
  // empty.
  ComPtr<IInterface> instance;
  if (FWebBrowser) FWebBrowser->GetWebBrowserInstance(instance);
  return instance;
}

// --- cookies, printing, virtual hosts --------------------------------------------

void TVuvCustomWebBrowser::GetCookies(const String& AURI) {
  // The list is not returned here: it arrives later through DoGetCookies, which raises
  // OnGetCookies.
  if (auto cookies = BackEndAs<IVuvCustomWebBrowserCookies>()) cookies->GetCookies(AURI);
}

void TVuvCustomWebBrowser::AddCookie(const TVuvWebBrowserCookie& ACookie) {
  if (auto cookies = BackEndAs<IVuvCustomWebBrowserCookies>()) cookies->AddCookie(ACookie);
}

void TVuvCustomWebBrowser::DeleteAllCookies() {
  if (auto cookies = BackEndAs<IVuvCustomWebBrowserCookies>()) cookies->DeleteAllCookies();
}

void TVuvCustomWebBrowser::DeleteCookie(const String& AName, const String& ADomain, const String& APath) {
  if (auto cookies = BackEndAs<IVuvCustomWebBrowserCookies>()) cookies->DeleteCookie(AName, ADomain, APath);
}

void TVuvCustomWebBrowser::SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                                             TVuvWebBrowserHostResourceAccessKind AAccessKind) {
  if (auto hosting = BackEndAs<IVuvCustomWebBrowserVirtualHosting>()) {
    hosting->SetVirtualHostNameToFolderMapping(AHostName, AFolderPath, AAccessKind);
  }
}

void TVuvCustomWebBrowser::ClearVirtualHostNameToFolderMapping(const String& AHostName) {
  if (auto hosting = BackEndAs<IVuvCustomWebBrowserVirtualHosting>()) {
    hosting->ClearVirtualHostNameToFolderMapping(AHostName);
  }
}

// Gives callers a default-initialized set to adjust and pass to Print or the PDF methods.
TVuvWebBrowserPrintSettings TVuvCustomWebBrowser::InitialPrintSettings() { return TVuvWebBrowserPrintSettings{}; }

void TVuvCustomWebBrowser::ShowPrintUI() {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->ShowPrintUI();
}

void TVuvCustomWebBrowser::Print(const TVuvWebBrowserPrintSettings& APrintSettings) {
  // The outcome is reported later through DoPrinted. The PDF variants below answer through
  // DoGetPrintPDFStream or DoPrintedToPDF.
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->Print(APrintSettings);
}

void TVuvCustomWebBrowser::Print() {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->Print();
}

void TVuvCustomWebBrowser::PrintToPDFStream(const TVuvWebBrowserPrintSettings& APrintSettings) {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->PrintToPDFStream(APrintSettings);
}

void TVuvCustomWebBrowser::PrintToPDFStream() {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->PrintToPDFStream();
}

void TVuvCustomWebBrowser::PrintToPDF(const String& AFileName, const TVuvWebBrowserPrintSettings& APrintSettings) {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->PrintToPDF(AFileName, APrintSettings);
}

void TVuvCustomWebBrowser::PrintToPDF(const String& AFileName) {
  if (auto print = BackEndAs<IVuvCustomWebBrowserPrint>()) print->PrintToPDF(AFileName);
}

// --- developer tools and console -------------------------------------------------

void TVuvCustomWebBrowser::SubscribeDevtools(const String& AEventName) {
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->SubscribeDevtools(AEventName);
}

void TVuvCustomWebBrowser::CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) {
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->CallDevToolsProtocolMethod(AMethodName, AParametersAsJSON);
}

void TVuvCustomWebBrowser::SubscribeConsoleEvents() {
  // DoInitialized calls this on every start, because a subscription made on an earlier engine does
  // not carry over to a new one.
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->SubscribeConsoleEvents();
}

// --- information -------------------------------------------------------------------

String TVuvCustomWebBrowser::GetDocumentTitle() {
  auto info = BackEndAs<IVuvCustomWebBrowserInfo>();
  // Both a missing back end and one without the information interface give an empty string, so the
  // caller cannot tell these from a page without a title.
  return info ? info->GetDocumentTitle() : String();
}

bool TVuvCustomWebBrowser::GetContainsFullScreenElement() {
  auto info = BackEndAs<IVuvCustomWebBrowserInfo>();
  return info && info->GetContainsFullScreenElement();
}

HWND TVuvCustomWebBrowser::GetParentWindow() {
  auto info = BackEndAs<IVuvCustomWebBrowserInfo>();
  // 0 stands for an unknown window here as it does in the back end's own answer.
  return info ? info->GetParentWindow() : 0;
}

String TVuvCustomWebBrowser::GetBrowserVersion() {
  auto info = BackEndAs<IVuvCustomWebBrowserInfo>();
  return info ? info->GetBrowserVersion() : String();
}

String TVuvCustomWebBrowser::GetUserDataFolder() {
  auto info = BackEndAs<IVuvCustomWebBrowserInfo>();
  return info ? info->GetUserDataFolder() : String();
}

// --- downloads ----------------------------------------------------------------------

String TVuvCustomWebBrowser::GetDownloadInterruptReasonText(TVuvWebBrowserDownloadInterruptReason AReason) {
  return DownloadInterruptReasonText(AReason);
}

String TVuvCustomWebBrowser::GetDownloadStateText(TVuvWebBrowserDownloadState AState) {
  return DownloadStateText(AState);
}

void TVuvCustomWebBrowser::DoDownloadStarted(TVuvWebBrowserDownload* ADownload, bool& ASilent, bool& APause,
                                             bool& AResume, bool& ACancel) {
  // The flags are references that lead back to the back end: what the handler writes is the host's
  // decision, and without a handler they keep the values they came with. The other download hooks
  // work the same way.
  if (OnDownloadStarted) OnDownloadStarted(this, ADownload, ASilent, APause, AResume, ACancel);
}

void TVuvCustomWebBrowser::DoDownloadStateChanged(TVuvWebBrowserDownload* ADownload,
                                                  TVuvWebBrowserDownloadState AState, bool& APause, bool& AResume,
                                                  bool& ACancel) {
  if (OnDownloadStateChanged) OnDownloadStateChanged(this, ADownload, AState, APause, AResume, ACancel);
}

void TVuvCustomWebBrowser::DoDownloadBytesReceivedChanged(TVuvWebBrowserDownload* ADownload,
                                                          std::int64_t ABytesReceived, bool& APause, bool& AResume,
                                                          bool& ACancel) {
  if (OnDownloadBytesReceivedChanged) {
    OnDownloadBytesReceivedChanged(this, ADownload, ABytesReceived, APause, AResume, ACancel);
  }
}

void TVuvCustomWebBrowser::DoDownloadEstimatedEndTimeChanged(TVuvWebBrowserDownload* ADownload, TDateTime ATime,
                                                             bool& APause, bool& AResume, bool& ACancel) {
  if (OnDownloadEstimatedEndTimeChanged) {
    OnDownloadEstimatedEndTimeChanged(this, ADownload, ATime, APause, AResume, ACancel);
  }
}

void TVuvCustomWebBrowser::CancelDownload(TVuvWebBrowserDownload* ADownload) {
  // Asks the back end to act on the download; a resulting change of state comes back through
  // DoDownloadStateChanged.
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->CancelDownload(ADownload);
}

void TVuvCustomWebBrowser::PauseDownload(TVuvWebBrowserDownload* ADownload) {
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->PauseDownload(ADownload);
}

void TVuvCustomWebBrowser::ResumeDownload(TVuvWebBrowserDownload* ADownload) {
  if (auto edge = BackEndAs<IVuvCustomWebBrowserEdge>()) edge->ResumeDownload(ADownload);
}

// --- plain event raisers ---------------------------------------------------------------

void TVuvCustomWebBrowser::DoCustomContextMenuItemSelected(TVuvWebBrowserCustomContextMenuItem* ASelectedItem) {
  if (OnCustomContextMenuItemSelected) OnCustomContextMenuItemSelected(this, ASelectedItem);
}

void TVuvCustomWebBrowser::DoGetContextMenu(const TVuvWebBrowserTargetItem& ATarget,
                                            TVuvWebBrowserContextMenuItemList* AContextMenu) {
  // The handler works on a local copy, so the target stays the same for its whole run even if the
  // caller's object changes meanwhile. DoGetPopupMenuForContextMenu does likewise.
  const TVuvWebBrowserTargetItem target = ATarget;
  if (OnGetContextMenu) OnGetContextMenu(this, target, AContextMenu);
}

void TVuvCustomWebBrowser::DoGetPopupMenuForContextMenu(const TVuvWebBrowserTargetItem& ATarget,
                                                        TPopupMenu*& APopupMenu) {
  const TVuvWebBrowserTargetItem target = ATarget;
  // APopupMenu is a reference to the caller's pointer, so the handler can set, replace or clear
  // the menu; without a handler it is unchanged.
  if (OnGetPopupMenuForContextMenu) OnGetPopupMenuForContextMenu(this, target, APopupMenu);
}

TPopupMenu* TVuvCustomWebBrowser::ContextPopupMenu() const { return GetPopupMenu(); }

bool TVuvCustomWebBrowser::UsePopupMenuAsContextMenu() const {
  // Answers false when the settings object is absent, which leaves the page's own menu in use.
  return FSettings && FSettings->GetUsePopupMenuAsContextMenu();
}

// Scaling 1.0 yields the factor itself: where painting is enlarged by half, the result is 1.5.
double TVuvCustomWebBrowser::PaintScaleFactor() const { return ScalePaintValue(1.0); }

POINT TVuvCustomWebBrowser::ClientPointToScreen(POINT APoint) const {
  // Converts between the platform's POINT and the control library's TPoint on the way in and out;
  // the library does the actual mapping.
  const TPoint point = ClientToScreen(TPoint{static_cast<int>(APoint.x), static_cast<int>(APoint.y)});
  return POINT{point.X, point.Y};
}

void TVuvCustomWebBrowser::DoGetPrintPDFStream(TMemoryStream* AStream) {
  if (OnGetPrintPDFStream) OnGetPrintPDFStream(this, AStream);
}

void TVuvCustomWebBrowser::DoGetCookies(const TVuvWebBrowserCookieArray& ACookies) {
  if (OnGetCookies) OnGetCookies(this, ACookies);
}

void TVuvCustomWebBrowser::DoPrintedToPDF(bool ASuccessful) {
  // ASuccessful is passed on unchanged, so the handler has to check it before using the file.
  if (OnPrintedToPDF) OnPrintedToPDF(this, ASuccessful);
}

void TVuvCustomWebBrowser::DoPrinted(bool ASuccessful) {
  if (OnPrinted) OnPrinted(this, ASuccessful);
}

void TVuvCustomWebBrowser::DoDevToolsMethodCompleted(const String& AEventName, const String& AJSONResponse) {
  if (OnDevToolsMethodCompleted) OnDevToolsMethodCompleted(this, AEventName, AJSONResponse);
}

void TVuvCustomWebBrowser::DoDevToolsSubscribedEvent(const String& AEventName, const String& AJSONResponse) {
  if (OnDevToolsSubscribedEvent) OnDevToolsSubscribedEvent(this, AEventName, AJSONResponse);
}

void TVuvCustomWebBrowser::DoGetConsoleMessage(const TVuvWebBrowserLogEntry& ALogEntry) {
  if (OnGetConsoleMessage) OnGetConsoleMessage(this, ALogEntry);
}

void TVuvCustomWebBrowser::DoContainsFullScreenElementChanged() {
  if (OnContainsFullScreenElementChanged) OnContainsFullScreenElementChanged(this);
}

void TVuvCustomWebBrowser::DoDocumentTitleChanged() {
  if (OnDocumentTitleChanged) OnDocumentTitleChanged(this);
}

void TVuvCustomWebBrowser::DoBeforeFrameNavigate(TVuvCustomWebBrowserBeforeFrameNavigateParams& Params) {
  if (OnBeforeFrameNavigate) OnBeforeFrameNavigate(this, Params);
}

void TVuvCustomWebBrowser::DoFrameNavigateComplete(TVuvCustomWebBrowserFrameNavigateCompleteParams& Params) {
  if (OnFrameNavigateComplete) OnFrameNavigateComplete(this, Params);
}

void TVuvCustomWebBrowser::DoHistoryChanged() {
  if (OnHistoryChanged) OnHistoryChanged(this);
}

void TVuvCustomWebBrowser::DoNewWindowRequested(TVuvWebBrowserNewWindowRequestedParams& Params) {
  if (OnNewWindowRequested) OnNewWindowRequested(this, Params);
}

void TVuvCustomWebBrowser::DoPermissionRequested(TVuvWebBrowserPermissionRequestedParams& Params) {
  if (OnPermissionRequested) OnPermissionRequested(this, Params);
}

void TVuvCustomWebBrowser::DoProcessFailed(TVuvWebBrowserProcessFailedParams& Params) {
  if (OnProcessFailed) OnProcessFailed(this, Params);
}

void TVuvCustomWebBrowser::DoScriptDialogOpening(TVuvWebBrowserScriptDialogOpeningParams& Params) {
  if (OnScriptDialogOpening) OnScriptDialogOpening(this, Params);
}

void TVuvCustomWebBrowser::DoSourceChanged(TVuvWebBrowserSourceChangedParams& Params) {
  if (OnSourceChanged) OnSourceChanged(this, Params);
}

void TVuvCustomWebBrowser::DoWebMessageReceived(TVuvWebBrowserWebMessageReceivedParams& Params) {
  if (OnWebMessageReceived) OnWebMessageReceived(this, Params);
}

void TVuvCustomWebBrowser::DoWebResourceRequested(TVuvWebBrowserWebResourceRequestedParams& Params) {
  if (OnWebResourceRequested) OnWebResourceRequested(this, Params);
}

void TVuvCustomWebBrowser::DoWindowCloseRequested() {
  if (OnWindowCloseRequested) OnWindowCloseRequested(this);
}

void TVuvCustomWebBrowser::DoZoomFactorChanged() {
  if (OnZoomFactorChanged) OnZoomFactorChanged(this);
}

// --- configuration properties --------------------------------------------------------

bool TVuvCustomWebBrowser::GetEnableContextMenu() {
  // The back end's value counts when there is one. The field is the fallback, which is why the
  // setter writes both.
  return FWebBrowser ? FWebBrowser->GetEnableContextMenu() : FEnableContextMenu;
}

void TVuvCustomWebBrowser::SetEnableContextMenu(bool AValue) {
  FEnableContextMenu = AValue;
  // Kept in the settings object too, so initialization does not undo it.
  if (FSettings) FSettings->FEnableContextMenu = AValue;
  if (FWebBrowser) FWebBrowser->SetEnableContextMenu(AValue);
}

bool TVuvCustomWebBrowser::GetEnableShowDebugConsole() {
  return FWebBrowser ? FWebBrowser->GetEnableShowDebugConsole() : FEnableShowDebugConsole;
}

void TVuvCustomWebBrowser::SetEnableShowDebugConsole(bool AValue) {
  // Stored in the control first, so the getter has an answer even without a back end. The
  // accelerator key setting works the same way.
  FEnableShowDebugConsole = AValue;
  if (FWebBrowser) FWebBrowser->SetEnableShowDebugConsole(AValue);
}

bool TVuvCustomWebBrowser::GetEnableAcceleratorKeys() {
  return FWebBrowser ? FWebBrowser->GetEnableAcceleratorKeys() : FEnableAcceleratorKeys;
}

void TVuvCustomWebBrowser::SetEnableAcceleratorKeys(bool AValue) {
  FEnableAcceleratorKeys = AValue;
  if (FWebBrowser) FWebBrowser->SetEnableAcceleratorKeys(AValue);
}

// The cache and user agent properties keep no copy in the control: without a back end they read as
// empty or false, and a value set then is lost.
String TVuvCustomWebBrowser::GetCacheFolder() { return FWebBrowser ? FWebBrowser->GetCacheFolder() : String(); }

void TVuvCustomWebBrowser::SetCacheFolder(const String& AValue) {
  if (FWebBrowser) FWebBrowser->SetCacheFolder(AValue);
}

String TVuvCustomWebBrowser::GetCacheFolderName() {
  return FWebBrowser ? FWebBrowser->GetCacheFolderName() : String();
}

void TVuvCustomWebBrowser::SetCacheFolderName(const String& AValue) {
  if (FWebBrowser) FWebBrowser->SetCacheFolderName(AValue);
}

bool TVuvCustomWebBrowser::GetAutoClearCache() { return FWebBrowser && FWebBrowser->GetAutoClearCache(); }

void TVuvCustomWebBrowser::SetAutoClearCache(bool AValue) {
  if (FWebBrowser) FWebBrowser->SetAutoClearCache(AValue);
}

String TVuvCustomWebBrowser::GetUserAgent() { return FWebBrowser ? FWebBrowser->GetUserAgent() : String(); }

void TVuvCustomWebBrowser::SetUserAgent(const String& AValue) {
  if (FWebBrowser) FWebBrowser->SetUserAgent(AValue);
}

void TVuvCustomWebBrowser::SetSettings(TVuvWebBrowserSettings* AValue) {
  // Copies the values into the control's own object instead of adopting the given one, so pointers
  // to FSettings stay valid and the caller keeps its object. Null is ignored.
  if (FSettings && AValue) FSettings->Assign(AValue);
}

// --- document-ready thread ---------------------------------------------------------------

void TVuvCustomWebBrowser::StartDocumentReadyStateThread() {
  // An earlier worker is stopped and waited for first, so two workers do not poll the same
  // control.
  StopDocumentReadyStateThread();
  if (FDocumentReadyStateThread) return;
  FThreadDone = false;
  FDocumentReadyStateThread = new TVuvWebBrowserDocumentReadyStateThread(this);
  // Attached before Start, since a short-lived worker could otherwise end before anyone listens.
  FDocumentReadyStateThread->OnTerminate = [this](TObject* Sender) { DocumentReadyStateThreadTerminated(Sender); };
  FDocumentReadyStateThread->Start();
}

// Asks the worker to end, waits until it has, and only then deletes it. This blocks the caller for
// as long as the worker needs to notice the request, and does nothing when no worker exists.
void TVuvCustomWebBrowser::StopDocumentReadyStateThread() {
  if (!FDocumentReadyStateThread) return;
  TVuvWebBrowserDocumentReadyStateThread* thread = FDocumentReadyStateThread;
  // Cleared before the wait, so that a nested call finds nothing to stop and the thread is not
  // deleted twice.
  FDocumentReadyStateThread = nullptr;
  thread->Terminate();
  thread->WaitFor();
  delete thread;
}

void TVuvCustomWebBrowser::DocumentReadyStateThreadTerminated(TObject*) { FThreadDone = true; }

// --- document readiness checks ---------------------------------------------------------

namespace {
// Script results arrive as JSON text: quotes removed, letter case ignored.
String NormalizeScriptResult(const String& AValue) {
  String text;
  for (char16_t ch : AValue) {
    // Drops every quote, not just the outer pair: "Complete" with its JSON quotes becomes
    // complete. That suits the fixed words compared below, not arbitrary text.
    if (ch != u'"') text += ch;
  }
  return runtime::LowerCase(text);
}
}  // namespace

void TVuvCustomWebBrowser::CheckApplicationInitialized() {
  // One poll at a time: while the engine is slow, the worker's next polls
  // would otherwise pile up in the script queue.
  if (FReadyPollInFlight) return;
  // Goes through the script queue, so the question waits behind scripts already queued and its
  // answer reaches DoCheckReadyState later.
  PollReadiness(u"document.readyState", &TVuvCustomWebBrowser::DoCheckReadyState);
}

void TVuvCustomWebBrowser::PollReadiness(const String& AScript, void (TVuvCustomWebBrowser::*AAnswer)(const String&)) {
  // Before initialization the queue drops the poll, so none is in flight.
  FReadyPollInFlight = FInitialized;
  ExecuteJavaScript(
      AScript,
      [link = FLiveLink, AAnswer](const String& AValue) {
        if (TVuvCustomWebBrowser* self = *link) {
          // Cleared before the answer is handled, because DoCheckReadyState may start a second
          // poll that sets the flag again. Clearing it afterwards would wipe out that mark and let
          // polls overlap.
          self->FReadyPollInFlight = false;
          (self->*AAnswer)(AValue);
        }
      },
      false);
}

void TVuvCustomWebBrowser::DoCheckReadyState(const String& AValue) {
  // A page still loading answers "loading" or "interactive". FReady then stays as it is, and a
  // later poll has to ask again.
  if (NormalizeScriptResult(AValue) != u"complete") return;
  if (UseClientIdentifierCheck()) {
    // The identifier's answer ends this poll.
    PollReadiness(u"window.VEZIZEDaruClientIdentifier", &TVuvCustomWebBrowser::DoCheckClientIdentifier);
  } else {
    // Reached when no identifier is required, so a complete document is enough to count as ready.
    FReady.store(true);
  }
}

void TVuvCustomWebBrowser::DoCheckClientIdentifier(const String& AValue) {
  // Any other answer leaves FReady unchanged, and the next check starts over with
  // document.readyState. The comparison is in lower case because the normalized text is.
  if (NormalizeScriptResult(AValue) == u"unknown") FReady.store(true);
}
