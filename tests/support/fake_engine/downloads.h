#pragma once
// Downloads of the scripted engine: an operation whose values the test sets
// and whose change events it raises, and the starting event's arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/support/event_list.h"
#include "tests/support/fake_engine/event_args.h"
#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

class DownloadOperation final : public FakeObject<ICoreWebView2DownloadOperation> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Uri(LPWSTR* value) override;
  HRESULT get_MimeType(LPWSTR* value) override;
  HRESULT get_ResultFilePath(LPWSTR* value) override;
  HRESULT get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) override;
  HRESULT get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* value) override;
  HRESULT get_TotalBytesToReceive(std::int64_t* value) override;
  HRESULT get_CanResume(BOOL* value) override;
  HRESULT get_BytesReceived(std::int64_t* value) override;
  HRESULT get_EstimatedEndTime(LPWSTR* value) override;
  HRESULT Cancel() override;
  HRESULT Pause() override;
  HRESULT Resume() override;
  HRESULT add_StateChanged(ICoreWebView2StateChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_StateChanged(EventRegistrationToken t) override;
  HRESULT add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler* h,
                                      EventRegistrationToken* t) override;
  HRESULT remove_EstimatedEndTimeChanged(EventRegistrationToken t) override;
  HRESULT add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* h,
                                   EventRegistrationToken* t) override;
  HRESULT remove_BytesReceivedChanged(EventRegistrationToken t) override;

  // The change events, as the engine raises them.
  void RaiseStateChanged() { stateChanged.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), nullptr); }
  void RaiseBytesReceivedChanged() {
    bytesReceivedChanged.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), nullptr);
  }
  void RaiseEstimatedEndTimeChanged() {
    estimatedEndTimeChanged.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), nullptr);
  }

  std::string uri = "http://site/file.zip";
  std::string mimeType = "application/zip";
  std::string resultFilePath = "/home/user/Downloads/file.zip";
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interruptReason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  std::int64_t totalBytes = 1000;
  BOOL canResume = FALSE;
  std::int64_t bytesReceived = 0;
  std::string estimatedEndTime = "2027-01-04T10:20:30Z";
  // Cancel answers this; when it succeeds the download is interrupted as
  // cancelled by the user and StateChanged is raised, as the engine does. A
  // cancelled download refuses another cancel.
  HRESULT cancelResult = S_OK;
  engine::EventList<ICoreWebView2StateChangedEventHandler> stateChanged;
  engine::EventList<ICoreWebView2EstimatedEndTimeChangedEventHandler> estimatedEndTimeChanged;
  engine::EventList<ICoreWebView2BytesReceivedChangedEventHandler> bytesReceivedChanged;
};

class DownloadStartingArgs final : public FakeObject<ICoreWebView2DownloadStartingEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_DownloadOperation(ICoreWebView2DownloadOperation** value) override;
  HRESULT get_Cancel(BOOL* value) override;
  HRESULT put_Cancel(BOOL value) override;
  HRESULT get_ResultFilePath(LPWSTR* value) override;
  HRESULT put_ResultFilePath(LPCWSTR value) override;
  HRESULT get_Handled(BOOL* value) override;
  HRESULT put_Handled(BOOL value) override;
  HRESULT GetDeferral(ICoreWebView2Deferral** value) override;

  ComPtr<DownloadOperation> operation;
  BOOL cancel = FALSE;
  BOOL handled = FALSE;
  std::string resultFilePath;
};

}  // namespace fake_engine
