#include "edge/events/win_web_browser_events.h"

#include "browser/control/custom_web_browser.h"
#include "edge/engine_values.h"
#include "edge/win_web_browser.h"
#include "runtime/text/ustring.h"

namespace {

// The control that hears the back end's events; null without either.
TVuvCustomWebBrowser* ControlOf(TVuvWinWebBrowser* AWebBrowser) {
  return AWebBrowser ? AWebBrowser->WebControl() : nullptr;
}

// Its hooks, as a back end may raise them.
TVuvWebBrowserDelegate* DelegateOf(TVuvWinWebBrowser* AWebBrowser) {
  return AWebBrowser ? AWebBrowser->Delegate() : nullptr;
}

}  // namespace

HRESULT TVuvWinWebBrowserEvents::NavigationStarting(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                    ICoreWebView2NavigationStartingEventArgs* args) {
  TVuvCustomWebBrowserBeforeNavigateParams Params;
  Params.URL = ReadText(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  Params.Cancel = false;
  if (TVuvCustomWebBrowser* control = ControlOf(AWebBrowser)) {
    // Remembered even in the designer and even if the handler cancels, because both completion
    // handlers report this address.
    AWebBrowser->FSaveURL = Params.URL;
    // Has to be a copy taken before FURL is overwritten; it is the only record of the page to go
    // back to after a cancel.
    const String shown = AWebBrowser->FURL;
    // In the designer the stored address is the designed one, not the page shown.
    if (!control->IsDesignTime()) AWebBrowser->FURL = Params.URL;
    // Drops what an earlier cancelled start may have left; otherwise the completion of this
    // navigation would put that older page back into FURL.
    AWebBrowser->FURLBeforeCancel.reset();
    // The handler runs with FURL already set to the new address, unless in the designer, and
    // answers through Params.Cancel.
    AWebBrowser->Delegate()->DoBeforeNavigate(Params);
    // A cancelled navigation leaves the page, and so `URL`, where it was.
    if (Params.Cancel && !control->IsDesignTime()) {
      // With page A shown and a start to B cancelled, FURL goes from B back to A. The second copy
      // is for NavigationCompleted, which would otherwise set FURL to B from FSaveURL.
      AWebBrowser->FURL = shown;
      AWebBrowser->FURLBeforeCancel = shown;
    }
  }
  // Written even when nobody was asked, so the engine never keeps a stale answer.
  if (args) args->put_Cancel(ToBool(Params.Cancel));
  return S_OK;
}

void TVuvWinWebBrowserEvents::BridgeMessage(TVuvWinWebBrowser* AWebBrowser, const String& AMessage) {
  TVuvCustomWebBrowserBeforeNavigateParams Params;
  Params.URL = AMessage;
  Params.Cancel = false;
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) {
    // Set before the hook runs, so a handler that reads the address finds the message there.
    // FSaveURL is left alone, so a real navigation still under way completes with its own address.
    AWebBrowser->FURL = AMessage;
    delegate->DoBeforeNavigate(Params);
  }
}

HRESULT TVuvWinWebBrowserEvents::NavigationCompleted(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                     ICoreWebView2NavigationCompletedEventArgs* args) {
  TVuvCustomWebBrowserNavigateCompleteParams Params;
  ReadBool(args, &ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess, Params.Success);
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  // Passed on as the engine's plain number, with no mapping to an enumeration of the control.
  if (ReadValue(args, &ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus, status))
    Params.ErrorCode = static_cast<std::int32_t>(status);
  // The arguments give no address on completion, so the one saved at the start stands in for it, a
  // cancelled one included.
  if (AWebBrowser) Params.URL = AWebBrowser->FSaveURL;
  if (TVuvCustomWebBrowser* control = ControlOf(AWebBrowser)) {
    // After a start to B that was cancelled on page A, FURL becomes A while the event still
    // reports B; without a cancel both are B.
    if (!control->IsDesignTime()) AWebBrowser->FURL = AWebBrowser->FURLBeforeCancel.value_or(Params.URL);
    // Used once and cleared before the handler runs, so a later completion cannot restore the same
    // page again.
    AWebBrowser->FURLBeforeCancel.reset();
    AWebBrowser->Delegate()->DoNavigateComplete(Params);
  }
  return S_OK;
}

// Touches none of the address fields: a frame that navigates does not change the address of the
// page around it.
HRESULT TVuvWinWebBrowserEvents::FrameNavigationStarting(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                         ICoreWebView2NavigationStartingEventArgs* args) {
  TVuvCustomWebBrowserBeforeFrameNavigateParams Params;
  Params.URL = ReadText(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  Params.Cancel = false;
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoBeforeFrameNavigate(Params);
  // Without a delegate this writes FALSE and the frame navigates as usual.
  if (args) args->put_Cancel(ToBool(Params.Cancel));
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::FrameNavigationCompleted(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                          ICoreWebView2NavigationCompletedEventArgs* args) {
  TVuvCustomWebBrowserFrameNavigateCompleteParams Params;
  ReadBool(args, &ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess, Params.Success);
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  if (ReadValue(args, &ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus, status))
    Params.ErrorCode = static_cast<std::int32_t>(status);
  // The frame's own address is not reported on completion.
  if (AWebBrowser) Params.URL = AWebBrowser->FSaveURL;
  // FURL and FURLBeforeCancel stay as they are, so a frame that finishes does not settle a
  // cancelled page navigation.
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoFrameNavigateComplete(Params);
  return S_OK;
}

// Reports just whether the document is new; the address fields are left to the navigation
// handlers.
HRESULT TVuvWinWebBrowserEvents::SourceChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                               ICoreWebView2SourceChangedEventArgs* args) {
  TVuvWebBrowserSourceChangedParams Params;
  ReadBool(args, &ICoreWebView2SourceChangedEventArgs::get_IsNewDocument, Params.IsNewDocument);
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoSourceChanged(Params);
  return S_OK;
}

// This and the next four notifications ignore the engine's argument and hand over no data, so a
// handler has to query the new state itself.
HRESULT TVuvWinWebBrowserEvents::HistoryChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*, IUnknown*) {
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoHistoryChanged();
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::DocumentTitleChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*, IUnknown*) {
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoDocumentTitleChanged();
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::ContainsFullScreenElementChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                                  IUnknown*) {
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoContainsFullScreenElementChanged();
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::WindowCloseRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*, IUnknown*) {
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoWindowCloseRequested();
  return S_OK;
}

// The sender is the controller rather than the view, since the zoom factor belongs to the
// controller in WebView2.
HRESULT TVuvWinWebBrowserEvents::ZoomFactorChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2Controller*,
                                                   IUnknown*) {
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoZoomFactorChanged();
  return S_OK;
}

// Acknowledged without raising anything; the control has no part in this event or in the next one.
HRESULT TVuvWinWebBrowserEvents::ContentLoading(TVuvWinWebBrowser*, ICoreWebView2*,
                                                ICoreWebView2ContentLoadingEventArgs*) {
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::DOMContentLoaded(TVuvWinWebBrowser*, ICoreWebView2*,
                                                  ICoreWebView2DOMContentLoadedEventArgs*) {
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::NewWindowRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                    ICoreWebView2NewWindowRequestedEventArgs* args) {
  using Args = ICoreWebView2NewWindowRequestedEventArgs;
  TVuvWebBrowserNewWindowRequestedParams Params;
  Params.URL = ReadText(args, &Args::get_Uri);
  ReadBool(args, &Args::get_Handled, Params.Handled);
  ReadBool(args, &Args::get_IsUserInitiated, Params.IsUserInitiated);
  // Taken after the read and before the handler, as the base for the comparison below: reported
  // false and left false means no call, while false changed to true is written back.
  const bool reported = Params.Handled;
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoNewWindowRequested(Params);
  // An unchanged answer is left to the engine, which may know better than what it reported.
  if (args && Params.Handled != reported) args->put_Handled(ToBool(Params.Handled));
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::PermissionRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                     ICoreWebView2PermissionRequestedEventArgs* args) {
  using Args = ICoreWebView2PermissionRequestedEventArgs;
  TVuvWebBrowserPermissionRequestedParams Params;
  Params.URL = ReadText(args, &Args::get_Uri);
  COREWEBVIEW2_PERMISSION_KIND kind{};
  if (ReadValue(args, &Args::get_PermissionKind, kind))
    Params.PermissionKind = ByNumber<TVuvWebBrowserPermissionKind>(kind);
  COREWEBVIEW2_PERMISSION_STATE state{};
  if (ReadValue(args, &Args::get_State, state)) Params.State = ByNumber<TVuvWebBrowserPermissionState>(state);
  ReadBool(args, &Args::get_IsUserInitiated, Params.IsUserInitiated);
  // Holds what the handler is shown, whether it came from the engine or is the field's default
  // after a failed read.
  const TVuvWebBrowserPermissionState reported = Params.State;
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoPermissionRequested(Params);
  // An untouched state is not written, which leaves the engine's own treatment of the request,
  // such as its prompt, in effect.
  if (args && Params.State != reported) args->put_State(ByNumber<COREWEBVIEW2_PERMISSION_STATE>(Params.State));
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::ProcessFailed(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                               ICoreWebView2ProcessFailedEventArgs* args) {
  TVuvWebBrowserProcessFailedParams Params;
  // Set before the read because a failed getter leaves the field alone. Nothing is written back
  // afterwards: the event only informs.
  Params.ProcessFailedKind = pfkUnknownProcessExited;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (ReadValue(args, &ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind, kind))
    Params.ProcessFailedKind = ByNumber<TVuvWebBrowserProcessFailedKind>(kind);
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoProcessFailed(Params);
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::ScriptDialogOpening(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                     ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  using Args = ICoreWebView2ScriptDialogOpeningEventArgs;
  TVuvWebBrowserScriptDialogOpeningParams Params;
  // The starting answer is to dismiss: without a handler that sets it, Accept is not called and
  // the engine treats the dialog as cancelled.
  Params.Accept = false;
  Params.URL = ReadText(args, &Args::get_Uri);
  Params.DialogMessage = ReadText(args, &Args::get_Message);
  Params.DefaultText = ReadText(args, &Args::get_DefaultText);
  Params.ResultText = ReadText(args, &Args::get_ResultText);
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
  // The kind falls back to sdkUnknown explicitly, so a handler can tell an unreadable kind from a
  // real one.
  Params.DialogKind = ReadValue(args, &Args::get_Kind, kind) ? ByNumber<TVuvWebBrowserScriptDialogKind>(kind)
                                                             : sdkUnknown;
  // Kept so that the result text goes back to the engine only if the handler changed it.
  const String reported = Params.ResultText;
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoScriptDialogOpening(Params);
  if (!args) return S_OK;
  // The text must be in place before Accept hands it to the page.
  if (Params.ResultText != reported) args->put_ResultText(Params.ResultText.c_str());
  // Only acceptance has a call; to refuse, the handler simply leaves Accept false.
  if (Params.Accept) args->Accept();
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::WebResourceRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                      ICoreWebView2WebResourceRequestedEventArgs* args) {
  // Unlike the other handlers, this one answers a missing back end or missing arguments with an
  // error code, and raises no event then.
  if (!AWebBrowser) return E_UNEXPECTED;
  if (!args) return E_POINTER;
  TVuvWebBrowserWebResourceRequestedParams Params;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  // Kept for the return value. A failure here does not stop the event: the handler then gets an
  // empty URL and method, and the engine gets the error afterwards.
  const HRESULT result = args->get_Request(request.ReleaseAndGetAddressOf());
  if (SUCCEEDED(result) && request) {
    Params.Request.URL = ReadText(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri);
    Params.Request.Method = ReadText(request.Get(), &ICoreWebView2WebResourceRequest::get_Method);
  }
  // The fallback for a context that cannot be read, set first for the same reason as in
  // ProcessFailed.
  Params.ResourceContext = wrcOther;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
  if (ReadValue(args, &ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext, context))
    Params.ResourceContext = ByNumber<TVuvWebBrowserWebResourceContext>(context);
  // Nothing is read back from Params, so a handler can observe the request here but not alter it.
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoWebResourceRequested(Params);
  return result;
}

HRESULT TVuvWinWebBrowserEvents::WebMessageReceived(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                                    ICoreWebView2WebMessageReceivedEventArgs* args) {
  TVuvWebBrowserWebMessageReceivedParams Params;
  Params.Source = ReadText(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
  // This is JSON text, not the bare value: a page that posts the string hi arrives as "hi", quotes
  // included.
  Params.WebMessageAsJSON = ReadText(args, &ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson);
  if (TVuvWebBrowserDelegate* delegate = DelegateOf(AWebBrowser)) delegate->DoWebMessageReceived(Params);
  return S_OK;
}

HRESULT TVuvWinWebBrowserEvents::AcceleratorKeyPressed(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2Controller*,
                                                       ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  TVuvCustomWebBrowser* control = ControlOf(AWebBrowser);
  // Handled is left untouched here, so the engine deals with the key in its usual way.
  if (!control || !args) return S_OK;
  // Switched off: the page gets no accelerator key at all.
  if (!AWebBrowser->FEnableAcceleratorKeys) {
    // Returns before the delegate is reached, so the control's handler does not hear of the key
    // either.
    args->put_Handled(TRUE);
    return S_OK;
  }
  UINT virtualKey = 0;
  ReadValue(args, &ICoreWebView2AcceleratorKeyPressedEventArgs::get_VirtualKey, virtualKey);
  // Windows virtual-key codes fit in 16 bits. F5 arrives as 116; if the handler sets it to 0 the
  // key is marked handled, while a change to another non-zero code has no effect on the engine.
  std::uint16_t Key = static_cast<std::uint16_t>(virtualKey);
  AWebBrowser->Delegate()->DoAcceleratorKeyPressed(Key);
  // A handler that clears the key swallows it.
  if (Key == 0) args->put_Handled(TRUE);
  return S_OK;
}
