#pragma once
// One download, from the response the engine took over to its file. The body
// comes as a protocol stream (Fetch.takeResponseBodyAsStream) read with
// IO.read at the download's own pace: a paused download stops reading, so the
// browser stops taking bytes from the connection and the server's sending
// stalls; resuming reads on. A download whose stream ended early (the server
// dropped it) is interrupted and resumes with a range request when the
// server announced ranges (Accept-Ranges: bytes, body not re-encoded):
// CanResume says so. Downloads the browser makes itself (blob and data
// addresses, <a download>) are written by the browser and followed through
// its events: they cannot pause, and Pause answers an error.
//
// The file is written under a partial name beside its target and renamed
// when complete, never over an existing file; a cancelled download, or a
// failed one that cannot resume, leaves no file behind.
//
// Progress events come at most every 100 ms while bytes flow, and always
// once more at the end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/direct_transfer.h"
#include "engine/loader/fetch_interception.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_session.h"
#include "engine/public/webview2.h"
#include "engine/support/event_list.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class DownloadOperation final : public runtime::ComObject<ICoreWebView2DownloadOperation> {
 public:
  struct Source {
    std::string url;
    std::string mimeType;
    std::string contentDisposition;
    std::int64_t totalBytes = -1;  // -1: not known
    bool ranges = false;           // the server takes range requests for this body
    std::string validator;         // the ETag or Last-Modified a range request checks
  };
  // Asks for the rest of the body from `offset` on; the answer comes through
  // TakeRangeResponse or RangeFailed.
  using RangeFetcher = std::function<void(DownloadOperation& operation, std::int64_t offset)>;

  // `stream`: the body's protocol stream, read from its start; `request`:
  // the request it came with, held until the stream is done with, since
  // ending it ends the transfer too.
  DownloadOperation(PageSession& session, Source source, std::string stream, std::shared_ptr<PausedRequest> request,
                    std::string resultFilePath);
  ~DownloadOperation() override;

  // A download the browser writes itself (an <a download> link, a blob or
  // data address) into `browserFile`, followed through its events.
  static ComPtr<DownloadOperation> MadeByBrowser(PageSession& session, Source source, std::string guid,
                                                 std::string browserFile, std::string resultFilePath);
  // A download whose server gave nothing to save: it is interrupted for
  // `reason` as soon as it starts, leaving no file.
  static ComPtr<DownloadOperation> Refused(PageSession& session, Source source, std::string resultFilePath,
                                           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
  const std::string& guid() const { return guid_; }
  // Browser.downloadProgress: `state` is the protocol's ("inProgress",
  // "completed", "canceled").
  void OnBrowserProgress(std::int64_t received, std::int64_t total, const std::string& state);

  const std::string& id() const { return id_; }
  const Source& source() const { return source_; }
  const std::string& resultFilePath() const { return resultFilePath_; }
  void SetRangeFetcher(RangeFetcher fetcher) { fetchRange_ = std::move(fetcher); }
  // The starting event decided: write to `resultFilePath` (absolute), or end
  // unwritten when `cancel`.
  void Start(const std::string& resultFilePath, bool cancel);
  // A range response: `status` and `headers` (lower-case names), its body
  // stream, or an empty stream when the request failed.
  void TakeRangeResponse(int status, const nlohmann::json& headers, const std::string& stream,
                         std::shared_ptr<PausedRequest> request);
  void RangeFailed();
  // The stream was cut off on purpose (its navigation ended): the rest comes
  // by a range request, without an interruption.
  void ContinueWithRangeWhenCut() { continueWhenCut_ = true; }
  // The body may come by `request` (its offset aside) over the engine's own
  // connection: tried first when the download starts and when it resumes
  // after an interruption, the browser's way taken again once the server's
  // answer does not fit. `cutWhenRefused`: the first time, the browser's
  // stream is then cut and the rest comes by a range request.
  void OfferDirect(DirectTransfer::Request request, bool cutWhenRefused);
  bool waitingForRange() const { return waitingForRange_; }
  // The page is gone: the download ends where it is, silently.
  void Detach();
  bool finished() const;
  // Nothing more can happen to it: complete, cancelled, or ended for good.
  bool done() const;

  // ICoreWebView2DownloadOperation
  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_MimeType(LPWSTR* mimeType) override;
  HRESULT get_ResultFilePath(LPWSTR* resultFilePath) override;
  HRESULT get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
  HRESULT get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* interruptReason) override;
  HRESULT get_TotalBytesToReceive(std::int64_t* totalBytesToReceive) override;
  HRESULT get_CanResume(BOOL* canResume) override;
  HRESULT get_BytesReceived(std::int64_t* bytesReceived) override;
  HRESULT get_EstimatedEndTime(LPWSTR* estimatedEndTime) override;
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

  // The smallest gap between two progress events.
  static constexpr std::chrono::milliseconds kProgressInterval{100};

 private:
  using Json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  void ReadNext();
  void OnRead(const std::string& stream, std::uint64_t sequence, const PageSession::Response& response);
  // False when the download stopped there (its end, or a failure).
  bool Write(const PageSession::Response& response);
  void Complete();
  // Ends the transfer; the partial file stays only when it can resume.
  void Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
  void CloseStream();
  // Stops the direct transfer, which writes into the file, and closes it.
  void CloseFile();
  void RemovePartial();
  // Asks the rest from bytes_ on over the engine's own connection.
  void StartDirect();
  void OnDirectAccepted();
  // `inFile`: the bytes the file holds (unchanged when refused).
  void OnDirectEnded(DirectTransfer::End end, std::int64_t inFile, int error);
  bool OpenPartial(bool append);
  void SetState(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
  // Bytes and end time to the host: at most every kProgressInterval unless
  // `final`.
  void ReportProgress(bool final);
  std::string EstimateEndTime() const;
  void Send(const std::string& method, Json params, std::function<void(const PageSession::Response&)> done = {});
  // Moves the browser's finished file to its place.
  void PlaceBrowserFile();

  PageSession* session_;
  Source source_;
  std::string id_;
  std::string stream_;
  std::shared_ptr<PausedRequest> request_;
  std::string resultFilePath_;
  std::string partialPath_;
  std::string guid_;         // the browser's, for a download it writes itself
  std::string browserFile_;  // where it writes it
  bool browserDone_ = false;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON refusal_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  int file_ = -1;
  bool started_ = false;
  bool paused_ = false;
  int readsInFlight_ = 0;
  std::uint64_t nextRead_ = 0;   // sequence of the next read sent
  std::uint64_t nextWrite_ = 0;  // sequence of the next answer written
  std::map<std::uint64_t, PageSession::Response> answered_;  // ahead of nextWrite_
  bool cancelled_ = false;
  bool waitingForRange_ = false;
  bool completed_ = false;
  bool continueWhenCut_ = false;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  std::int64_t bytes_ = 0;
  std::int64_t reportedBytes_ = 0;
  std::string endTime_;
  Clock::time_point lastReport_{};
  // The current stretch of reading, for the rate the end time comes from.
  Clock::time_point flowingSince_{};
  std::int64_t bytesAtFlowStart_ = 0;
  RangeFetcher fetchRange_;
  std::unique_ptr<DirectTransfer::Request> directRequest_;  // null: the browser's way only
  std::unique_ptr<DirectTransfer> direct_;
  bool directAccepted_ = false;  // the running transfer's bytes flow
  bool cutWhenRefused_ = false;
  EventList<ICoreWebView2StateChangedEventHandler> stateChanged_;
  EventList<ICoreWebView2EstimatedEndTimeChangedEventHandler> endTimeChanged_;
  EventList<ICoreWebView2BytesReceivedChangedEventHandler> bytesChanged_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
