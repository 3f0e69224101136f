#include "tests/support/fake_engine/downloads.h"

namespace fake_engine {

#define FAKE_OPERATION "ICoreWebView2DownloadOperation::"
HRESULT DownloadOperation::get_Uri(LPWSTR* value) {
  return Run(FAKE_OPERATION "get_Uri", [&] { return OutText(value, uri); });
}
HRESULT DownloadOperation::get_MimeType(LPWSTR* value) {
  return Run(FAKE_OPERATION "get_MimeType", [&] { return OutText(value, mimeType); });
}
HRESULT DownloadOperation::get_ResultFilePath(LPWSTR* value) {
  return Run(FAKE_OPERATION "get_ResultFilePath", [&] { return OutText(value, resultFilePath); });
}
HRESULT DownloadOperation::get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) {
  return Run(FAKE_OPERATION "get_State", [&] { return Out(value, state); });
}
HRESULT DownloadOperation::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* value) {
  return Run(FAKE_OPERATION "get_InterruptReason", [&] { return Out(value, interruptReason); });
}
HRESULT DownloadOperation::get_TotalBytesToReceive(std::int64_t* value) {
  return Run(FAKE_OPERATION "get_TotalBytesToReceive", [&] { return Out(value, totalBytes); });
}
HRESULT DownloadOperation::get_CanResume(BOOL* value) {
  return Run(FAKE_OPERATION "get_CanResume", [&] { return Out(value, canResume); });
}
HRESULT DownloadOperation::get_BytesReceived(std::int64_t* value) {
  return Run(FAKE_OPERATION "get_BytesReceived", [&] { return Out(value, bytesReceived); });
}
HRESULT DownloadOperation::get_EstimatedEndTime(LPWSTR* value) {
  return Run(FAKE_OPERATION "get_EstimatedEndTime", [&] { return OutText(value, estimatedEndTime); });
}
HRESULT DownloadOperation::Cancel() {
  return Run(FAKE_OPERATION "Cancel", [&] {
    if (cancelResult != S_OK) return cancelResult;
    if (interruptReason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) return kInvalidState;
    state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    interruptReason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    RaiseStateChanged();
    return S_OK;
  });
}
HRESULT DownloadOperation::Pause() {
  return Run(FAKE_OPERATION "Pause", [] { return S_OK; });
}
HRESULT DownloadOperation::Resume() {
  return Run(FAKE_OPERATION "Resume", [] { return S_OK; });
}
HRESULT DownloadOperation::add_StateChanged(ICoreWebView2StateChangedEventHandler* h, EventRegistrationToken* t) {
  return Run(FAKE_OPERATION "add_StateChanged", [&] { return stateChanged.Add(h, t); });
}
HRESULT DownloadOperation::remove_StateChanged(EventRegistrationToken t) {
  return Run(FAKE_OPERATION "remove_StateChanged", [&] { return stateChanged.Remove(t); });
}
HRESULT DownloadOperation::add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler* h,
                                                       EventRegistrationToken* t) {
  return Run(FAKE_OPERATION "add_EstimatedEndTimeChanged", [&] { return estimatedEndTimeChanged.Add(h, t); });
}
HRESULT DownloadOperation::remove_EstimatedEndTimeChanged(EventRegistrationToken t) {
  return Run(FAKE_OPERATION "remove_EstimatedEndTimeChanged", [&] { return estimatedEndTimeChanged.Remove(t); });
}
HRESULT DownloadOperation::add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* h,
                                                    EventRegistrationToken* t) {
  return Run(FAKE_OPERATION "add_BytesReceivedChanged", [&] { return bytesReceivedChanged.Add(h, t); });
}
HRESULT DownloadOperation::remove_BytesReceivedChanged(EventRegistrationToken t) {
  return Run(FAKE_OPERATION "remove_BytesReceivedChanged", [&] { return bytesReceivedChanged.Remove(t); });
}
#undef FAKE_OPERATION

#define FAKE_ARGS "ICoreWebView2DownloadStartingEventArgs::"
HRESULT DownloadStartingArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** value) {
  return Run(FAKE_ARGS "get_DownloadOperation",
             [&] { return OutObject(value, ComPtr<ICoreWebView2DownloadOperation>(operation.Get())); });
}
HRESULT DownloadStartingArgs::get_Cancel(BOOL* value) {
  return Run(FAKE_ARGS "get_Cancel", [&] { return Out(value, cancel); });
}
HRESULT DownloadStartingArgs::put_Cancel(BOOL value) {
  return Run(FAKE_ARGS "put_Cancel", [&] { cancel = value; return S_OK; }, Bool{value});
}
HRESULT DownloadStartingArgs::get_ResultFilePath(LPWSTR* value) {
  return Run(FAKE_ARGS "get_ResultFilePath", [&] { return OutText(value, resultFilePath); });
}
HRESULT DownloadStartingArgs::put_ResultFilePath(LPCWSTR value) {
  return Run(FAKE_ARGS "put_ResultFilePath", [&] {
    if (!value) return E_POINTER;
    resultFilePath = Describe(value);
    return S_OK;
  }, value);
}
HRESULT DownloadStartingArgs::get_Handled(BOOL* value) {
  return Run(FAKE_ARGS "get_Handled", [&] { return Out(value, handled); });
}
HRESULT DownloadStartingArgs::put_Handled(BOOL value) {
  return Run(FAKE_ARGS "put_Handled", [&] { handled = value; return S_OK; }, Bool{value});
}
HRESULT DownloadStartingArgs::GetDeferral(ICoreWebView2Deferral** value) {
  return Run(FAKE_ARGS "GetDeferral", [&] {
    if (!value) return E_POINTER;
    *value = ComPtr<Deferral>(new Deferral(state())).Detach();
    return S_OK;
  });
}
#undef FAKE_ARGS

}  // namespace fake_engine
