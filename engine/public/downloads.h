#pragma once
// Downloads: the starting event's arguments and the operation that follows one
// download to its end.

#include "engine/public/handlers.h"

struct ICoreWebView2DownloadOperation : IUnknown {
  static constexpr GUID IID = "{C672666E-46C1-40BE-A6C3-2F671293DAF6}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT get_MimeType(LPWSTR* mimeType) = 0;
  virtual HRESULT get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  virtual HRESULT get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) = 0;
  virtual HRESULT get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* interruptReason) = 0;
  // -1 when the size is not known.
  virtual HRESULT get_TotalBytesToReceive(std::int64_t* totalBytesToReceive) = 0;
  // Ask this before Resume, since an interrupted download cannot always be continued.
  virtual HRESULT get_CanResume(BOOL* canResume) = 0;
  // Check the total for -1 before working out a share: 50 of 200 bytes is 25 percent, but 50 of -1
  // would give -5000.
  virtual HRESULT get_BytesReceived(std::int64_t* bytesReceived) = 0;
  // ISO 8601 text in UTC.
  virtual HRESULT get_EstimatedEndTime(LPWSTR* estimatedEndTime) = 0;
  virtual HRESULT Cancel() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Resume() = 0;
  // The token written here is what remove_StateChanged takes, so a host that wants to unsubscribe
  // must keep it.
  virtual HRESULT add_StateChanged(ICoreWebView2StateChangedEventHandler* eventHandler,
                                   EventRegistrationToken* token) = 0;
  virtual HRESULT remove_StateChanged(EventRegistrationToken token) = 0;
  virtual HRESULT add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler* eventHandler,
                                              EventRegistrationToken* token) = 0;
  virtual HRESULT remove_EstimatedEndTimeChanged(EventRegistrationToken token) = 0;
  virtual HRESULT add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* eventHandler,
                                           EventRegistrationToken* token) = 0;
  virtual HRESULT remove_BytesReceivedChanged(EventRegistrationToken token) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  static constexpr GUID IID = "{9F989B3E-A83E-415B-AFF3-F19409BDD2A7}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;
  // Cancel: the download ends before anything is written.
  virtual HRESULT get_Cancel(BOOL* cancel) = 0;
  virtual HRESULT put_Cancel(BOOL cancel) = 0;
  // The full path the file is written to; the engine proposes one in its
  // downloads folder. A path that is not absolute is refused.
  virtual HRESULT get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  virtual HRESULT put_ResultFilePath(LPCWSTR resultFilePath) = 0;
  // Handled: the engine shows no download interface of its own.
  virtual HRESULT get_Handled(BOOL* handled) = 0;
  virtual HRESULT put_Handled(BOOL handled) = 0;
  // The download waits until the deferral completes.
  virtual HRESULT GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};
