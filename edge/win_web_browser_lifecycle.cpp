// Bringing the engine up and down for one control: the environment, the
// controller and its registrations, teardown, and keeping the view placed,
// shown and focused inside the control's window.

#include <cmath>
#include <cstdio>
#include <string>

#include "browser/control/custom_web_browser.h"
#include "browser/settings/web_browser_settings.h"
#include "edge/host/engine_host.h"
#include "edge/host/environment_options.h"
#include "edge/host/initialized_page.h"
#include "edge/sinks/sinks.h"
#include "edge/win_web_browser.h"
#include "runtime/system/files.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/classes/strings.h"
#include "vcl/forms/form.h"
#include "vcl/pack/vuv_utils.h"

using namespace engine_host;

namespace {

// The version every environment asks the engine for at least.
constexpr char16_t kTargetCompatibleBrowserVersion[] = u"90.0.0.0";

}  // namespace

// Zero, as returned without a control, makes HandleEnvironmentCompleted fail the start.
HWND TVuvWinWebBrowser::GetControlHandle() { return FWebControl ? FWebControl->Handle() : 0; }

// Has three outcomes: an existing engine is attached to the control's current window, a missing
// one is created, or, when there is no creation function to call, the user is told why.
void TVuvWinWebBrowser::Initialize() {
  // A second creation would overwrite the environment and controller that the pending one is about
  // to store.
  if (FIsInitializing) return;
  if (FWebBrowserWebView2 && FWebBrowserController) {
    // Re-attaching after a parent change. Asking for the window first: making
    // it may re-create the control's window and, with it, the engine, and then
    // the old controller is gone.
    const HWND handle = GetControlHandle();
    if (FWebBrowserController) {
      FWebBrowserController->put_ParentWindow(handle);
      // BeforeChangeParent hid the view; this shows it again if the control is to be seen.
      UpdateVisible();
    }
    return;
  }
  if (CreateEnvironmentWithOptions) {
    CreateEnvironment();
    return;
  }
  if (FWebControl && FWebControl->IsDesignTime()) return;
  if (!SilentInitErrors) {
    TVuvUtils::ShowInformationMessage(LoaderLoaded ? kMessageEngineMissing : kMessageLoaderMissing);
  }
}

// Starts an asynchronous chain: HandleEnvironmentCompleted receives the environment and asks for a
// controller, then HandleControllerCompleted receives that and makes the view usable. A failure of
// the first call itself is reported here.
void TVuvWinWebBrowser::CreateEnvironment() {
  if (FAutoClearCache && FWebBrowserController) ClearCache();
  // Reset for the new attempt, because HandleControllerCompleted keeps an error that is already
  // set.
  FError = false;
  const String runtimeFolder = BrowserExecutableFolder;
  ComPtr<TCoreWebView2EnvironmentOptions> options(new TCoreWebView2EnvironmentOptions());
  String arguments;
  if (FWebControl && FWebControl->GetSettings()) {
    TStringList* lines = FWebControl->GetSettings()->GetAdditionalBrowserArguments();
    // Each line gets a trailing space as separator, so the lines --a and --b become "--a --b ". A
    // null list adds nothing.
    for (int i = 0; lines && i < lines->Count(); ++i) arguments += (*lines)[i] + u" ";
    options->put_Language(FWebControl->GetSettings()->GetLanguage().c_str());
  }
  options->put_AdditionalBrowserArguments(arguments.c_str());
  options->put_TargetCompatibleBrowserVersion(kTargetCompatibleBrowserVersion);
  ComPtr<TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(
      new TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(FLink));
  // A folder that is configured but does not exist is passed as null, and the engine then looks
  // for an installed runtime.
  const bool useFolder = !runtimeFolder.empty() && runtime::DirectoryExists(runtimeFolder);
  const bool designTime = FWebControl && FWebControl->IsDesignTime();
  // A folder others could reach into is never handed to the engine; that
  // fails as a creation the engine refused.
  std::string refusal;
  const bool claimed = ClaimCacheFolder(&refusal);
  if (!claimed) std::fprintf(stderr, "vuv-browser: %s\n", refusal.c_str());
  // Without the claim the call is skipped, and the access-denied code 0x80070005 takes the same
  // failure path as an error from the engine.
  const HRESULT hr = claimed ? CreateEnvironmentWithOptions(useFolder ? runtimeFolder.c_str() : nullptr,
                                                            FFullCacheFolderName.c_str(), options.Get(), handler.Get())
                             : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  if (SUCCEEDED(hr)) {
    // From here Initialize returns at once and DeInitialize leaves the cache folder in place.
    FIsInitializing = true;
  } else if (!designTime) {
    if (!SilentInitErrors) TVuvUtils::ShowInformationMessage(kMessageEngineMissing);
    ReportInitializationFailed(hr);
  }
  if (designTime) {
    LoadInitializedPage();
  } else if (FError && !SilentInitErrors) {
    // The completion ran, and failed, before the call returned.
    TVuvUtils::ShowInformationMessage(kMessageEngineMissing);
  }
}

// S_OK means here that a controller was asked for, not that one exists yet; that is settled in
// HandleControllerCompleted.
HRESULT TVuvWinWebBrowser::HandleEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) {
  HRESULT result = S_FALSE;
  if (SUCCEEDED(errorCode)) {
    // The window first: creating it tears down what the back end holds, and
    // the environment must survive that.
    const HWND handle = GetControlHandle();
    FWebBrowserEnvironment = ComPtr<ICoreWebView2Environment>(environment);
    if (handle != 0 && FWebBrowserEnvironment) {
      ComPtr<TCoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(
          new TCoreWebView2CreateCoreWebView2ControllerCompletedHandler(FLink));
      FWebBrowserEnvironment->CreateCoreWebView2Controller(handle, handler.Get());
      result = S_OK;
    }
  }
  FError = result != S_OK || FAILED(errorCode);
  // An environment that arrived but has no window to go into, or is null, brings no error code of
  // its own, so 0x80070006 is reported for it.
  if (FError) ReportInitializationFailed(FAILED(errorCode) ? errorCode : HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  return result;
}

HRESULT TVuvWinWebBrowser::HandleControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) {
  // The base version, set before RegisterEvents raises it for each later interface it finds.
  FWebViewVersion = 1;
  HRESULT result = S_FALSE;
  if (SUCCEEDED(errorCode)) {
    FWebBrowserController = ComPtr<ICoreWebView2Controller>(controller);
    // A success code is not enough: the controller and its web view must both be there, otherwise
    // the start is reported as E_NOINTERFACE below.
    if (FWebBrowserController &&
        SUCCEEDED(FWebBrowserController->get_CoreWebView2(FWebBrowserWebView2.ReleaseAndGetAddressOf())) &&
        FWebBrowserWebView2) {
      PublishRemoteObject();
      // Must come before the first load below, or the navigation events of that load would be
      // missed.
      RegisterEvents();
      // Visible for the first load; UpdateVisible sets the state the control really asks for
      // afterwards.
      FWebBrowserController->put_IsVisible(TRUE);
      UpdateBounds();
      LoadInitializedPage();
      Navigate();
      UpdateVisible();
      // Raised while FIsInitializing is still set, so an Initialize called from the handler
      // returns at once.
      if (FWebControl) Delegate()->DoInitialized();
      result = S_OK;
    }
  }
  // An error noted earlier in the same start is kept; a good controller does not clear it.
  FError = FError || result != S_OK || FAILED(errorCode);
  // Cleared after a failure too, so that a later Initialize can try again.
  FIsInitializing = false;
  if (result != S_OK) ReportInitializationFailed(FAILED(errorCode) ? errorCode : E_NOINTERFACE);
  return result;
}

// Called from the three stages that can fail: the creation call, the environment's completion and
// the controller's completion. At design time it stays silent.
void TVuvWinWebBrowser::ReportInitializationFailed(HRESULT errorCode) {
  // A failed start is otherwise silent once the creation call has returned;
  // the host hears of it at once instead of waiting for a page that never comes.
  if (FWebControl && !FWebControl->IsDesignTime()) Delegate()->DoInitializationFailed(errorCode);
}

// Gives the engine one sink per event and keeps the token it returns, without which the handler
// cannot be removed. An event added here needs its removal in RemoveEvents or, for the
// controller's events, in DeInitialize.
void TVuvWinWebBrowser::RegisterEvents() {
  ICoreWebView2Controller* controller = FWebBrowserController.Get();
  ICoreWebView2* webView = FWebBrowserWebView2.Get();
  // Wraps a new sink in a ComPtr of its own type. That temporary holds the sink until the add call
  // has returned; from then on the engine's reference keeps it alive.
  auto sink = [this](auto* made) { return ComPtr<std::remove_pointer_t<decltype(made)>>(made); };
  controller->add_AcceleratorKeyPressed(
      sink(new TCoreWebView2AcceleratorKeyPressedEventHandler(FLink, "AcceleratorKeyPressed")).Get(), &FEventTokenA);
  webView->add_NavigationStarting(
      sink(new TCoreWebView2NavigationStartingEventHandler(FLink, "NavigationStarting")).Get(), &FEventTokenNS);
  webView->add_NavigationCompleted(
      sink(new TCoreWebView2NavigationCompletedEventHandler(FLink, "NavigationCompleted")).Get(), &FEventTokenNC);
  controller->add_GotFocus(sink(new TCoreWebView2GotFocusEventHandler(FLink)).Get(), &FEventTokenGF);
  controller->add_LostFocus(sink(new TCoreWebView2LostFocusEventHandler(FLink)).Get(), &FEventTokenLF);
  webView->add_ContentLoading(sink(new TCoreWebView2ContentLoadingEventHandler(FLink, "ContentLoading")).Get(),
                              &FEventTokenCL);
  webView->add_ContainsFullScreenElementChanged(
      sink(new TCoreWebView2ContainsFullScreenElementChangedEventHandler(FLink, "ContainsFullScreenElementChanged"))
          .Get(),
      &FEventTokenCFSEC);
  webView->add_DocumentTitleChanged(
      sink(new TCoreWebView2DocumentTitleChangedEventHandler(FLink, "DocumentTitleChanged")).Get(), &FEventTokenDTC);
  webView->add_FrameNavigationStarting(
      sink(new TCoreWebView2FrameNavigationStartingEventHandler(FLink, "FrameNavigationStarting")).Get(),
      &FEventTokenFNS);
  webView->add_FrameNavigationCompleted(
      sink(new TCoreWebView2FrameNavigationCompletedEventHandler(FLink, "FrameNavigationCompleted")).Get(),
      &FEventTokenFNC);
  webView->add_HistoryChanged(sink(new TCoreWebView2HistoryChangedEventHandler(FLink, "HistoryChanged")).Get(),
                              &FEventTokenHC);
  webView->add_NewWindowRequested(
      sink(new TCoreWebView2NewWindowRequestedEventHandler(FLink, "NewWindowRequested")).Get(), &FEventTokenNWR);
  webView->add_PermissionRequested(
      sink(new TCoreWebView2PermissionRequestedEventHandler(FLink, "PermissionRequested")).Get(), &FEventTokenPR);
  webView->add_ProcessFailed(sink(new TCoreWebView2ProcessFailedEventHandler(FLink, "ProcessFailed")).Get(),
                             &FEventTokenPF);
  webView->add_ScriptDialogOpening(
      sink(new TCoreWebView2ScriptDialogOpeningEventHandler(FLink, "ScriptDialogOpening")).Get(), &FEventTokenSDO);
  webView->add_SourceChanged(sink(new TCoreWebView2SourceChangedEventHandler(FLink, "SourceChanged")).Get(),
                             &FEventTokenSC);
  webView->add_WebMessageReceived(
      sink(new TCoreWebView2WebMessageReceivedEventHandler(FLink, "WebMessageReceived")).Get(), &FEventTokenWMR);
  webView->add_WebResourceRequested(
      sink(new TCoreWebView2WebResourceRequestedEventHandler(FLink, "WebResourceRequested")).Get(), &FEventTokenWRR);
  webView->add_WindowCloseRequested(
      sink(new TCoreWebView2WindowCloseRequestedEventHandler(FLink, "WindowCloseRequested")).Get(), &FEventTokenWCR);
  controller->add_ZoomFactorChanged(
      sink(new TCoreWebView2ZoomFactorChangedEventHandler(FLink, "ZoomFactorChanged")).Get(), &FEventTokenZFC);
  // Each later version is tried on its own; the last one found counts.
  if (auto second = FWebBrowserWebView2.As<ICoreWebView2_2>()) {
    second->add_DOMContentLoaded(
        sink(new TCoreWebView2DOMContentLoadedEventHandler(FLink, "DOMContentLoaded")).Get(), &FEventTokenDCL);
    FWebViewVersion = 2;
  }
  if (auto fourth = FWebBrowserWebView2.As<ICoreWebView2_4>()) {
    fourth->add_DownloadStarting(
        sink(new TCoreWebView2DownloadStartingEventHandler(FLink, "DownloadStarting")).Get(), &FEventTokenDS);
    // A view that offers the second and fourth interfaces but not the eleventh ends at 4.
    FWebViewVersion = 4;
  }
  if (auto eleventh = FWebBrowserWebView2.As<ICoreWebView2_11>()) {
    eleventh->add_ContextMenuRequested(
        sink(new TCoreWebView2ContextMenuRequestedEventHandler(FLink, "ContextMenuRequested")).Get(),
        &FEventTokenCCM);
    FWebViewVersion = 11;
  }
}

// Covers the web view's handlers only; the controller's four are removed in DeInitialize.
// FWebBrowserWebView2 must not be null, which the caller checks.
void TVuvWinWebBrowser::RemoveEvents() {
  ICoreWebView2* webView = FWebBrowserWebView2.Get();
  webView->remove_NavigationStarting(FEventTokenNS);
  webView->remove_NavigationCompleted(FEventTokenNC);
  webView->remove_ContentLoading(FEventTokenCL);
  webView->remove_ContainsFullScreenElementChanged(FEventTokenCFSEC);
  webView->remove_DocumentTitleChanged(FEventTokenDTC);
  webView->remove_FrameNavigationStarting(FEventTokenFNS);
  webView->remove_FrameNavigationCompleted(FEventTokenFNC);
  webView->remove_HistoryChanged(FEventTokenHC);
  webView->remove_NewWindowRequested(FEventTokenNWR);
  webView->remove_PermissionRequested(FEventTokenPR);
  webView->remove_ProcessFailed(FEventTokenPF);
  webView->remove_ScriptDialogOpening(FEventTokenSDO);
  webView->remove_SourceChanged(FEventTokenSC);
  webView->remove_WebMessageReceived(FEventTokenWMR);
  webView->remove_WebResourceRequested(FEventTokenWRR);
  webView->remove_WindowCloseRequested(FEventTokenWCR);
  // The same interface queries as in RegisterEvents, so a token is used only where its event could
  // be registered.
  if (auto second = FWebBrowserWebView2.As<ICoreWebView2_2>()) second->remove_DOMContentLoaded(FEventTokenDCL);
  if (auto fourth = FWebBrowserWebView2.As<ICoreWebView2_4>()) fourth->remove_DownloadStarting(FEventTokenDS);
  if (auto eleventh = FWebBrowserWebView2.As<ICoreWebView2_11>()) {
    eleventh->remove_ContextMenuRequested(FEventTokenCCM);
  }
}

// Takes things down in order of dependence: handlers first, while the view still exists, then the
// controller, the host objects, the environment and last the cache folder. A repeated call finds
// the pointers empty and skips the steps that need them.
void TVuvWinWebBrowser::DeInitialize() {
  FreeAndNil(FImageStream);
  FreeAndNil(FBodyStream);
  if (FWebBrowserWebView2) RemoveEvents();
  // The subscriptions end with the web view.
  FDevToolsReceivers.clear();
  // The handlers on single download operations are not among those RemoveEvents takes off.
  UnsubscribeDownloads();
  if (FWebBrowserController) {
    FWebBrowserController->put_IsVisible(FALSE);
    // The handlers come off before Close, because a closed controller no longer accepts calls.
    FWebBrowserController->remove_AcceleratorKeyPressed(FEventTokenA);
    FWebBrowserController->remove_GotFocus(FEventTokenGF);
    FWebBrowserController->remove_LostFocus(FEventTokenLF);
    FWebBrowserController->remove_ZoomFactorChanged(FEventTokenZFC);
    FWebBrowserController->Close();
    FWebBrowserController.Reset();
  }
  // The engine has let go of the host objects with the controller.
  if (!FWebControl || FWebControl->CanDestroyDispatch()) FreeBridges();
  // Letting go of the environment ends its browser, before its folder goes.
  FWebBrowserWebView2.Reset();
  FWebBrowserEnvironment.Reset();
  // While a creation is pending its engine is using the folder (a browser
  // whose profile is deleted under it fails to start), so it stays; if this
  // back end goes meanwhile, the folder goes once that browser has ended.
  if (FAutoClearCache && !FIsInitializing) {
    DeleteCacheFolderAtTeardown();
    if (CachedFolders) {
      // Walks from the end, so the latest entry of this back end is the one dropped, and only that
      // one.
      for (auto it = CachedFolders->rbegin(); it != CachedFolders->rend(); ++it) {
        if ((*it)->Instance() == this) {
          // A reverse iterator's base is the element after it, hence the step by one: with three
          // entries and a match on the last, base() is end(), while next(it).base() is the entry
          // at index 2. The erase invalidates the iterators, so the loop must stop here.
          CachedFolders->erase(std::next(it).base());
          break;
        }
      }
    }
  }
}

void TVuvWinWebBrowser::UpdateBounds() {
  if (!FWebBrowserController || !FWebControl) return;
  RECT bounds{0, 0, FWebControl->GetWidth(), FWebControl->GetHeight()};
  if (FWebControl->IsDesigning()) {
    // A frame stays free for the designer's caption strip.
    const double side = FWebControl->ScalePaintValue(7.0);
    const double top = FWebControl->ScalePaintValue(5.0) + TVuvCustomWebBrowser::DesignTimeCaptionHeight();
    // Rounds to the nearest whole pixel and, in the default rounding mode, halves to the even
    // number: 10.5 becomes 10 and 11.5 becomes 12.
    const auto round = [](double v) { return static_cast<LONG>(std::nearbyint(v)); };
    const LONG left = round(side);
    const LONG upper = round(top);
    const LONG width = round(FWebControl->GetWidth() - 2 * side);
    const LONG height = round(FWebControl->GetHeight() - top - side);
    // For a control of 200 by 100 with side 7 and top 25, the width is 200 - 14 = 186 and the
    // height 100 - 25 - 7 = 68, which gives the rectangle 7, 25, 193, 93.
    bounds = RECT{left, upper, left + width, upper + height};
  }
  FWebBrowserController->put_Bounds(bounds);
}

// Also the place where the engine is first created, once the control can be shown. This does not
// recurse, as Initialize calls back only when a controller exists.
void TVuvWinWebBrowser::UpdateVisible() {
  if (!FWebBrowserController && FWebControl && FWebControl->GetVisible() && Delegate()->CanShowBrowser()) {
    Initialize();
  }
  // Creation is asynchronous, so the controller may still be missing after Initialize;
  // HandleControllerCompleted then calls this method again.
  if (FWebBrowserController && FWebControl) {
    FWebBrowserController->put_IsVisible(FWebControl->GetVisible() && Delegate()->CanShowBrowser() ? TRUE : FALSE);
  }
}

// Detaches the view before the control's window goes, because Windows destroys child windows with
// their parent. Initialize attaches it to the new window and restores its visibility.
void TVuvWinWebBrowser::BeforeChangeParent() {
  if (!FWebBrowserWebView2 || !FWebBrowserController) return;
  FWebBrowserController->put_IsVisible(FALSE);
  FWebBrowserController->put_ParentWindow(0);
}

void TVuvWinWebBrowser::SetFocus() {
  // While the handlers below change the form's active control, a call that leads back here must
  // not move the focus again.
  if (FWebBrowserController && !FFocusChanging) {
    FWebBrowserController->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void TVuvWinWebBrowser::RemoveFocus() {}
void TVuvWinWebBrowser::UpdateEnabled() {}

// Follows a focus change that began in the page, such as a click, by making the control the form's
// active one. The flag stops the change from coming back through SetFocus or HandleLostFocus.
void TVuvWinWebBrowser::HandleGotFocus() {
  if (FFocusChanging || !FWebControl || !FWebControl->CanFocus() || FWebControl->IsDesigning()) return;
  FFocusChanging = true;
  if (TCustomForm* form = GetParentForm(FWebControl); form && form->GetActiveControl() != FWebControl) {
    form->SetActiveControl(FWebControl);
  }
  FFocusChanging = false;
}

void TVuvWinWebBrowser::HandleLostFocus() {
  if (FFocusChanging || !FWebControl || !FWebControl->CanFocus() || FWebControl->IsDesigning()) return;
  FFocusChanging = true;
  // Cleared only while this control is still the active one, so a control the form has already
  // moved on to keeps its place.
  if (TCustomForm* form = GetParentForm(FWebControl); form && form->GetActiveControl() == FWebControl) {
    form->SetActiveControl(nullptr);
  }
  FFocusChanging = false;
}

void TVuvWinWebBrowser::LoadInitializedPage() {
  if (!FWebControl || !Delegate()->ShowInitializedPage()) return;
  LoadHTML(InitializedPage(AvailableBrowserVersion));
}
