/*
 * Carries values between a test and the host's event handler: getters copy a public field out,
 * setters store what the host decided, and nothing here raises an event or acts on the decision.
 * Text fields are UTF-8 and become UTF-16 task memory on the way out, which the caller frees. No
 * body takes a completion failure, so one scripted that way comes back from the call itself, after
 * the body has already run and stored its value.
 */
#include "tests/support/fake_engine/event_args.h"

#include <nlohmann/json.hpp>

namespace fake_engine {

// Joined to the method name as adjacent string literals, then redefined for the next interface.
// The joined name is what Run logs and looks up failures by, so a changed prefix also changes
// which scripted failures match.
#define FAKE_ARGS "ICoreWebView2NavigationStartingEventArgs::"
HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) {
  return Run(FAKE_ARGS "get_Uri", [&] { return OutText(value, uri); });
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
  return Run(FAKE_ARGS "get_Cancel", [&] { return Out(value, cancel); });
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
  // Any nonzero value is stored as TRUE: 5 reads back as 1. The Bool wrapper makes the log say
  // "true" instead of a number.
  return Run(FAKE_ARGS "put_Cancel", [&] { cancel = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
#undef FAKE_ARGS

#define FAKE_ARGS "ICoreWebView2NavigationCompletedEventArgs::"
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
  return Run(FAKE_ARGS "get_IsSuccess", [&] { return Out(value, isSuccess); });
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  return Run(FAKE_ARGS "get_WebErrorStatus", [&] { return Out(value, status); });
}
#undef FAKE_ARGS

#define FAKE_ARGS "ICoreWebView2NewWindowRequestedEventArgs::"
HRESULT NewWindowRequestedArgs::get_Uri(LPWSTR* value) {
  return Run(FAKE_ARGS "get_Uri", [&] { return OutText(value, uri); });
}
HRESULT NewWindowRequestedArgs::get_Handled(BOOL* value) {
  return Run(FAKE_ARGS "get_Handled", [&] { return Out(value, handled); });
}
HRESULT NewWindowRequestedArgs::put_Handled(BOOL value) {
  return Run(FAKE_ARGS "put_Handled", [&] { handled = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* value) {
  return Run(FAKE_ARGS "get_IsUserInitiated", [&] { return Out(value, isUserInitiated); });
}
HRESULT NewWindowRequestedArgs::put_NewWindow(ICoreWebView2* value) {
  return Run(FAKE_ARGS "put_NewWindow", [&] {
    newWindow = ComPtr<ICoreWebView2>(value);
    // Supplying a window also marks the event handled. Passing null clears the window but leaves
    // handled as it was, so a window followed by null still reads TRUE; a later put_Handled(FALSE)
    // overrides it.
    if (value) handled = TRUE;
    return S_OK;
  });
}
HRESULT NewWindowRequestedArgs::get_NewWindow(ICoreWebView2** value) {
  return Run(FAKE_ARGS "get_NewWindow", [&] {
    if (!value) return E_POINTER;
    *value = newWindow.Get();
    // The caller gets its own reference and must release it. With no window set, the result is
    // S_OK and a null pointer.
    if (*value) (*value)->AddRef();
    return S_OK;
  });
}
#undef FAKE_ARGS

#define FAKE_ARGS "ICoreWebView2PermissionRequestedEventArgs::"
HRESULT PermissionRequestedArgs::get_Uri(LPWSTR* value) {
  return Run(FAKE_ARGS "get_Uri", [&] { return OutText(value, uri); });
}
HRESULT PermissionRequestedArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
  return Run(FAKE_ARGS "get_PermissionKind", [&] { return Out(value, kind); });
}
HRESULT PermissionRequestedArgs::get_IsUserInitiated(BOOL* value) {
  return Run(FAKE_ARGS "get_IsUserInitiated", [&] { return Out(value, isUserInitiated); });
}
HRESULT PermissionRequestedArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* value) {
  return Run(FAKE_ARGS "get_State", [&] { return Out(value, permissionState); });
}
HRESULT PermissionRequestedArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
  return Run(
      FAKE_ARGS "put_State",
      [&] {
        // Relies on the states being consecutive, DEFAULT 0 to DENY 2. A value of 3 is refused and
        // the earlier state stays, though the call is still logged.
        if (value < COREWEBVIEW2_PERMISSION_STATE_DEFAULT || value > COREWEBVIEW2_PERMISSION_STATE_DENY)
          return E_INVALIDARG;
        permissionState = value;
        return S_OK;
      },
      value);
}
HRESULT PermissionRequestedArgs::GetDeferral(ICoreWebView2Deferral** value) {
  return Run(FAKE_ARGS "GetDeferral", [&] {
    if (!value) return E_POINTER;
    ComPtr<Deferral> deferral(new Deferral(state()));
    // The list keeps one reference, so the test can read completed after the host has released its
    // own. Storing comes before *value is written: if push_back throws, Run returns E_OUTOFMEMORY
    // and the host gets nothing.
    deferrals.push_back(deferral);
    *value = deferral.Detach();
    return S_OK;
  });
}
#undef FAKE_ARGS

HRESULT Deferral::Complete() {
  return Run("ICoreWebView2Deferral::Complete", [&] {
    // A deferral completes once; a second call fails and completed stays true.
    if (completed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    completed = true;
    return S_OK;
  });
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
  return Run("ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind", [&] { return Out(value, kind); });
}

#define FAKE_ARGS "ICoreWebView2ScriptDialogOpeningEventArgs::"
HRESULT ScriptDialogOpeningArgs::get_Uri(LPWSTR* value) {
  return Run(FAKE_ARGS "get_Uri", [&] { return OutText(value, uri); });
}
HRESULT ScriptDialogOpeningArgs::get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* value) {
  return Run(FAKE_ARGS "get_Kind", [&] { return Out(value, kind); });
}
HRESULT ScriptDialogOpeningArgs::get_Message(LPWSTR* value) {
  return Run(FAKE_ARGS "get_Message", [&] { return OutText(value, message); });
}
HRESULT ScriptDialogOpeningArgs::Accept() {
  // Only records the choice, whatever the dialog kind; it neither needs nor changes resultText, so
  // the host may call put_ResultText before or after.
  return Run(FAKE_ARGS "Accept", [&] { accepted = true; return S_OK; });
}
HRESULT ScriptDialogOpeningArgs::get_DefaultText(LPWSTR* value) {
  return Run(FAKE_ARGS "get_DefaultText", [&] { return OutText(value, defaultText); });
}
HRESULT ScriptDialogOpeningArgs::get_ResultText(LPWSTR* value) {
  return Run(FAKE_ARGS "get_ResultText", [&] { return OutText(value, resultText); });
}
HRESULT ScriptDialogOpeningArgs::put_ResultText(LPCWSTR value) {
  return Run(FAKE_ARGS "put_ResultText", [&] {
    // Null is refused and keeps the earlier text, while an empty string is a valid answer.
    if (!value) return E_INVALIDARG;
    resultText = runtime::ToUtf8(runtime::FromWStr(value));
    return S_OK;
  }, value);
}
#undef FAKE_ARGS

HRESULT SourceChangedArgs::get_IsNewDocument(BOOL* value) {
  return Run("ICoreWebView2SourceChangedEventArgs::get_IsNewDocument", [&] { return Out(value, isNewDocument); });
}

HRESULT WebMessageReceivedArgs::get_Source(LPWSTR* value) {
  return Run("ICoreWebView2WebMessageReceivedEventArgs::get_Source", [&] { return OutText(value, source); });
}
HRESULT WebMessageReceivedArgs::get_WebMessageAsJson(LPWSTR* value) {
  // Hands out the stored text as it is, without checking that it parses.
  return Run("ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson", [&] { return OutText(value, json); });
}
HRESULT WebMessageReceivedArgs::TryGetWebMessageAsString(LPWSTR* value) {
  return Run("ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString", [&] {
    // Cleared first so that a refused message leaves null in the slot, not a stale pointer.
    if (value) *value = nullptr;
    // With exceptions turned off, malformed text yields a discarded value, which is not a string
    // and so ends in E_INVALIDARG like an object or a number. The stored text "hi", quotes
    // included, comes out as hi without them; 42 is refused.
    const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    if (!message.is_string()) return E_INVALIDARG;
    return OutText(value, message.get<std::string>());
  });
}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** value) {
  return Run("ICoreWebView2WebResourceRequestedEventArgs::get_Request", [&] { return OutObject(value, request); });
}
HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** value) {
  return Run("ICoreWebView2WebResourceRequestedEventArgs::get_Response", [&] { return OutObject(value, response); });
}
HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
  return Run("ICoreWebView2WebResourceRequestedEventArgs::put_Response", [&] {
    // Holds a reference to the response and releases the one it replaces; null removes it.
    response = ComPtr<ICoreWebView2WebResourceResponse>(value);
    return S_OK;
  }, value);
}
HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** value) {
  return Run("ICoreWebView2WebResourceRequestedEventArgs::GetDeferral", [&] {
    // Checked before anything is created, so a call with a null slot does not use up the single
    // deferral.
    if (!value) return E_POINTER;
    // One deferral per event here, unlike PermissionRequestedArgs, which makes a new one for each
    // call.
    if (deferral) return kInvalidState;
    deferral = new Deferral(state());
    // The copy is typed as the interface to match the slot, and gives the host a reference
    // separate from the one the field keeps.
    return OutObject(value, ComPtr<ICoreWebView2Deferral>(deferral.Get()));
  });
}
HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) {
  return Run("ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext", [&] { return Out(value, context); });
}

#define FAKE_ARGS "ICoreWebView2AcceleratorKeyPressedEventArgs::"
HRESULT AcceleratorKeyPressedArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) {
  return Run(FAKE_ARGS "get_KeyEventKind", [&] { return Out(value, kind); });
}
HRESULT AcceleratorKeyPressedArgs::get_VirtualKey(UINT* value) {
  return Run(FAKE_ARGS "get_VirtualKey", [&] { return Out(value, virtualKey); });
}
HRESULT AcceleratorKeyPressedArgs::get_Handled(BOOL* value) {
  return Run(FAKE_ARGS "get_Handled", [&] { return Out(value, handled); });
}
HRESULT AcceleratorKeyPressedArgs::put_Handled(BOOL value) {
  return Run(FAKE_ARGS "put_Handled", [&] { handled = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
#undef FAKE_ARGS

HRESULT DevToolsProtocolEventArgs::get_ParameterObjectAsJson(LPWSTR* value) {
  // The JSON goes out unparsed, so the handler sees exactly the text the test stored.
  return Run("ICoreWebView2DevToolsProtocolEventReceivedEventArgs::get_ParameterObjectAsJson",
             [&] { return OutText(value, json); });
}

}  // namespace fake_engine
