/*
 * Carries one download from its response to a finished file and tells the host about it through
 * WebView2's download interface. The body arrives by one of three ways: IO.read calls on a browser
 * stream, a DirectTransfer writing the file itself, or a file the browser writes and this code
 * only moves. The first two fill a partial file that Complete moves to its final name; Interrupt
 * keeps that file only when a range request could continue it. A resume goes on with what is still
 * open, or asks for the rest from bytes_ on. Raising an event runs host code that may pause,
 * cancel or release the download, so flags are set before events and checked again after them.
 */
#include "engine/loader/download_operation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "engine/loader/base64.h"
#include "engine/loader/com_strings.h"
#include "engine/loader/download_names.h"
#include "engine/loader/random_token.h"
#include "engine/loader/write_all.h"

namespace engine::loader {

namespace {

constexpr int kReadSize = 1024 * 1024;
// With reads of 1 MiB each, at most 4 MiB of a body is asked for and not yet answered.
constexpr int kReadsInFlight = 4;

COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON FileReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE;
    case ENAMETOOLONG:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG;
    case EFBIG:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE;
    default:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
  }
}

// Statuses without a case of their own, such as 404, end as an unexpected response; 500 and above
// count as the server's failure.
COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON ServerReason(int status) {
  if (status == 401 || status == 407) return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNAUTHORIZED;
  if (status == 403) return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN;
  if (status == 416) return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE;
  if (status >= 500) return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED;
  return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNEXPECTED_RESPONSE;
}

std::string Iso8601(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[96];
  // to_time_t keeps whole seconds only, so the milliseconds come from the original time: 1500 ms
  // after the epoch gives second 01 and 500 here.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// A copy of `from` at `to`, which must not exist yet.
bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL and O_NOFOLLOW refuse a name that exists, link or not, so the unlink after a failure
  // can only remove a file made by this call.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  bool ok = out >= 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (const int error = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      errno = error;
      ok = false;
    }
  }
  // Kept because close and unlink may overwrite errno, which the callers turn into the interrupt
  // reason.
  const int error = errno;
  ::close(in);
  // Some file systems report a failed write only at close, so a failed close makes the copy a
  // failed one.
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok && out >= 0) ::unlink(to.c_str());
  errno = error;
  return ok;
}

// Renames without replacing a file that is there; a taken name gets the
// next free one.
bool MoveIntoPlace(const std::string& from, std::string& to) {
  // `to` is both input and result: when its name is taken it is changed to the name that was
  // finally used. Each round can lose the new name to another program again, hence the limit on
  // attempts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The kernel checks and renames in one step, so a file that appears after UniquePathIn looked
    // is still not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) {
      // Another file system: copied beside the target first, then moved.
      const std::string partial = PartialPathOf(to);
      if (!CopyFile(from, partial)) return false;
      ::unlink(from.c_str());
      return MoveIntoPlace(partial, to);
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the flag: a hard link refuses a taken name too.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
      }
    }
    // After the link attempt errno is the link's own, so a name taken there leads to the next free
    // name just as it does for the rename.
    if (errno != EEXIST) return false;
    // Without a slash, npos + 1 wraps to 0: the folder is empty and the whole path is the name.
    const std::size_t slash = to.find_last_of('/');
    to = UniquePathIn(to.substr(0, slash + 1), to.substr(slash + 1));
  }
  return false;
}

}  // namespace

// Only stores what it is given; no byte is read before Start. `request` is the browser's paused
// request behind `stream`, and CloseStream fails it when the stream is given up.
DownloadOperation::DownloadOperation(PageSession& session, Source source, std::string stream,
                                     std::shared_ptr<PausedRequest> request, std::string resultFilePath)
    : session_(&session),
      source_(std::move(source)),
      id_(RandomToken()),
      stream_(std::move(stream)),
      request_(std::move(request)),
      resultFilePath_(std::move(resultFilePath)) {}

// The non-empty guid_ marks this kind from here on: Start opens no partial file, Pause is refused,
// and the bytes are known only from OnBrowserProgress.
ComPtr<DownloadOperation> DownloadOperation::MadeByBrowser(PageSession& session, Source source, std::string guid,
                                                         std::string browserFile, std::string resultFilePath) {
  ComPtr<DownloadOperation> operation(
      new DownloadOperation(session, std::move(source), std::string(), nullptr, std::move(resultFilePath)));
  operation->guid_ = std::move(guid);
  operation->browserFile_ = std::move(browserFile);
  return operation;
}

// The refusal is only noted here. Start turns it into an interruption, so the host gets to see the
// operation and choose a path first.
ComPtr<DownloadOperation> DownloadOperation::Refused(PageSession& session, Source source, std::string resultFilePath,
                                                    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  ComPtr<DownloadOperation> operation(
      new DownloadOperation(session, std::move(source), std::string(), nullptr, std::move(resultFilePath)));
  operation->refusal_ = reason;
  return operation;
}

DownloadOperation::~DownloadOperation() {
  lifetime_.End();
  // Also destroys a direct transfer, which waits for its thread, so nothing writes to the partial
  // file while it is removed.
  CloseFile();
  // Released unfinished: nobody can resume it any more.
  if (!completed_) RemovePartial();
  if (!browserFile_.empty()) ::unlink(browserFile_.c_str());
}

// Reports may come before Start. Until then they only update the counts, except for a
// cancellation, which takes effect at once. A total of zero or less leaves the known one in place.
void DownloadOperation::OnBrowserProgress(std::int64_t received, std::int64_t total, const std::string& state) {
  if (guid_.empty() || finished()) return;
  bytes_ = received;
  if (total > 0) source_.totalBytes = total;
  if (state == "completed") {
    // Before Start the host has not settled the path yet, so the finished file waits in
    // browserFile_ and Start moves it.
    browserDone_ = true;
    if (started_) PlaceBrowserFile();
    return;
  }
  if (state == "canceled") {
    cancelled_ = true;
    ::unlink(std::exchange(browserFile_, std::string()).c_str());
    ReportProgress(true);
    SetState(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    return;
  }
  if (started_) ReportProgress(false);
}

void DownloadOperation::PlaceBrowserFile() {
  if (!MoveIntoPlace(browserFile_, resultFilePath_)) {
    // Saved before the unlink below can change errno.
    const int error = errno;
    ::unlink(std::exchange(browserFile_, std::string()).c_str());
    cancelled_ = true;  // nothing more can come of it
    ReportProgress(true);
    SetState(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, FileReason(error));
    return;
  }
  // The file now belongs to the host under its final name; a path left here would be unlinked by
  // the destructor.
  browserFile_.clear();
  completed_ = true;
  if (source_.totalBytes < 0) source_.totalBytes = bytes_;
  ReportProgress(true);
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
}

// True once nothing can change the download any more: completed, cancelled, or detached from its
// page.
bool DownloadOperation::finished() const { return completed_ || cancelled_ || session_ == nullptr; }

bool DownloadOperation::done() const {
  return finished() ||
         (state_ == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && !paused_ && !source_.ranges && !waitingForRange_);
}

// Works once; later calls, and calls after a cancellation, do nothing. `resultFilePath` is the
// host's choice and may come out numbered.
void DownloadOperation::Start(const std::string& resultFilePath, bool cancel) {
  if (started_ || finished()) return;
  started_ = true;
  if (cancel) {
    Cancel();
    return;
  }
  if (refusal_ != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE) {
    resultFilePath_ = resultFilePath;  // where it would have gone
    return Interrupt(refusal_);
  }
  // Never over a file that is there, whoever named it.
  const std::size_t slash = resultFilePath.find_last_of('/');
  resultFilePath_ = UniquePathIn(resultFilePath.substr(0, slash + 1), resultFilePath.substr(slash + 1));
  if (!guid_.empty()) {
    // If the browser is still writing, OnBrowserProgress moves the file when it completes.
    if (browserDone_) PlaceBrowserFile();
    return;
  }
  partialPath_ = PartialPathOf(resultFilePath_);
  if (!OpenPartial(false)) return;
  flowingSince_ = Clock::now();
  // The direct way goes first while the browser's stream stays open unread, ready to take over if
  // the server refuses.
  if (directRequest_) return StartDirect();
  ReadNext();
}

// Has to come before Start, which looks for the request. With `cutWhenRefused`, a refusal makes
// the browser's request fail early: what the stream still holds is read and the rest is fetched by
// range.
void DownloadOperation::OfferDirect(DirectTransfer::Request request, bool cutWhenRefused) {
  directRequest_ = std::make_unique<DirectTransfer::Request>(std::move(request));
  cutWhenRefused_ = cutWhenRefused;
}

void DownloadOperation::StartDirect() {
  // A copy, because the stored request serves later resumes too. Only the offset differs: a
  // download cut at 5,000,000 of 8,000,000 bytes asks from 5,000,000 on.
  DirectTransfer::Request request = *directRequest_;
  request.offset = bytes_;
  directAccepted_ = false;
  direct_ = std::make_unique<DirectTransfer>(
      std::move(request), file_,
      DirectTransfer::Events{KeepWhileRunning(this, lifetime_, [this] { OnDirectAccepted(); }),
                             KeepWhileRunning(this, lifetime_,
                                              [this](std::int64_t inFile) {
                                                if (!directAccepted_) return;
                                                // `inFile` counts the whole file, the part from
                                                // before a resume included, so it replaces bytes_
                                                // rather than adding to it.
                                                bytes_ = inFile;
                                                // Bytes written as it paused are the last until it
                                                // resumes: the host hears of them at once.
                                                ReportProgress(paused_);
                                              }),
                             KeepWhileRunning(this, lifetime_,
                                              [this](DirectTransfer::End end, std::int64_t inFile, int error) {
                                                OnDirectEnded(end, inFile, error);
                                              })});
  // Start can find the download already paused; Resume clears paused_ before it comes here.
  if (paused_) direct_->Pause();
}

void DownloadOperation::OnDirectAccepted() {
  directAccepted_ = true;
  // The body comes this way now: the browser's copy of it goes, and with it
  // the navigation it came with.
  continueWhenCut_ = false;
  CloseStream();
  // The rate is measured from the acceptance, so the wait for the server's answer does not make
  // the estimate too slow.
  flowingSince_ = Clock::now();
  bytesAtFlowStart_ = bytes_;
}

void DownloadOperation::OnDirectEnded(DirectTransfer::End end, std::int64_t inFile, int error) {
  // A refused transfer wrote nothing, so the count from before it still holds.
  if (end != DirectTransfer::End::kRefused) bytes_ = inFile;
  // Must go before the cases below: ReadNext sends nothing while direct_ is set.
  direct_.reset();
  directAccepted_ = false;
  switch (end) {
    case DirectTransfer::End::kComplete:
      return Complete();
    case DirectTransfer::End::kFileError:
      return Interrupt(FileReason(error));
    case DirectTransfer::End::kCut:
      return Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
    case DirectTransfer::End::kRefused:
      break;
  }
  // Not this way: the browser's from here on.
  directRequest_.reset();
  // An open stream means this was the first start, with nothing read from it yet, so it can supply
  // the body from its first byte.
  if (!stream_.empty()) {
    if (std::exchange(cutWhenRefused_, false) && request_) {
      std::exchange(request_, nullptr)->Fail("Aborted");
      continueWhenCut_ = true;
    }
    return ReadNext();
  }
  // A resume: the rest comes by the browser's range request.
  if (!fetchRange_) return Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
  waitingForRange_ = true;
  fetchRange_(*this, bytes_);
}

// To append, the file must exist already; otherwise it must not. Either failure ends the download
// for good, since Interrupt keeps a partial file only for network and server reasons.
bool DownloadOperation::OpenPartial(bool append) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : (O_CREAT | O_EXCL));
  file_ = ::open(partialPath_.c_str(), flags, 0666);
  if (file_ >= 0) return true;
  const int error = errno;
  if (!append) partialPath_.clear();  // not ours to remove
  Interrupt(FileReason(error));
  return false;
}

void DownloadOperation::ReadNext() {
  // A few reads in flight keep the browser's side busy between answers;
  // their answers are written in the order the reads were sent.
  // While a direct transfer is asked, the stream only stands in for it.
  while (started_ && !paused_ && !stream_.empty() && !direct_ && !finished() && readsInFlight_ < kReadsInFlight) {
    // Counted before sending, because Send answers on the spot when the page is gone, and OnRead
    // then lowers the count inside this call.
    ++readsInFlight_;
    const std::uint64_t sequence = nextRead_++;
    // The handle is captured by value so that OnRead can tell an answer of this stream from one of
    // a stream opened later.
    Send("IO.read", {{"handle", stream_}, {"size", kReadSize}},
         KeepWhileRunning(this, lifetime_, [this, sequence, stream = stream_](const PageSession::Response& response) {
           OnRead(stream, sequence, response);
         }));
  }
}

void DownloadOperation::OnRead(const std::string& stream, std::uint64_t sequence,
                               const PageSession::Response& response) {
  // Reads of a stream closed since (cut, interrupted, replaced) are done with.
  if (stream != stream_) return;
  // Done only for the current stream: CloseStream has already zeroed the count for the others, and
  // a late answer must not push it below zero.
  --readsInFlight_;
  if (finished()) return;
  // Answers come in order as a rule: the next one is written from where it
  // lies, without a copy of its megabyte of text.
  if (sequence != nextWrite_) {
    // An early answer waits here. If answer 2 comes while 1 is due, it is stored; when 1 arrives
    // it is written, and the loop below then finds 2.
    answered_.emplace(sequence, response);
  } else {
    ++nextWrite_;
    // False means that the download has ended or moved on to another source, and that the stream
    // and the waiting answers are already cleared.
    if (!Write(response)) return;
  }
  for (auto next = answered_.find(nextWrite_); next != answered_.end(); next = answered_.find(nextWrite_)) {
    // Taken out of the map before writing, since Write can end in CloseStream, which clears
    // answered_.
    const PageSession::Response answer = std::move(next->second);
    answered_.erase(next);
    ++nextWrite_;
    if (!Write(answer)) return;
  }
  // Answers written as it paused are the last until it resumes: the host
  // hears of them at once.
  ReportProgress(paused_);
  // The host's handler may just have paused or cancelled; ReadNext checks for both before it asks
  // for more.
  ReadNext();
}

// Appends one answer to the partial file. Returns true while more is expected from this stream;
// otherwise Complete or Interrupt has already run.
bool DownloadOperation::Write(const PageSession::Response& response) {
  if (!response.ok()) {
    // A stream cut off on purpose may end with an error rather than its end.
    if (continueWhenCut_) {
      // Complete compares the count with the announced length and fetches what is missing.
      Complete();
    } else {
      Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
    }
    return false;
  }
  // Static, so the reference below stays valid; an answer without a data string then counts as
  // zero bytes.
  static const std::string kNoData;
  const auto field = response.result.find("data");
  const std::string& data =
      field != response.result.end() && field->is_string() ? field->get_ref<const std::string&>() : kNoData;
  std::string decoded;
  if (response.result.value("base64Encoded", false)) {
    auto bytes = DecodeBase64(data);
    if (!bytes) {
      Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
      return false;
    }
    decoded = std::move(*bytes);
  }
  const std::string& bytes = response.result.value("base64Encoded", false) ? decoded : data;
  if (const int error = WriteAll(file_, bytes)) {
    Interrupt(FileReason(error));
    return false;
  }
  bytes_ += static_cast<std::int64_t>(bytes.size());
  // Checked after writing, because the answer that marks the end can carry bytes too.
  if (response.result.value("eof", false)) {
    Complete();
    return false;
  }
  return true;
}

// Called when a source has ended, which need not mean that the body is whole. With an unknown
// length (below zero) the end is taken as it is.
void DownloadOperation::Complete() {
  CloseStream();
  // A body that ended short of its announced length was cut off.
  if (source_.totalBytes >= 0 && bytes_ != source_.totalBytes) {
    // Cleared as it is read, so only one cut is continued this way. With 400 of 1000 bytes here
    // the range is asked from 400; a second short end is an interruption.
    if (std::exchange(continueWhenCut_, false) && bytes_ < source_.totalBytes && fetchRange_) {
      // A paused download asks for the rest when it resumes.
      if (paused_) return;
      waitingForRange_ = true;
      return fetchRange_(*this, bytes_);
    }
    return Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
  }
  CloseFile();
  // A name taken since Start makes this change resultFilePath_, which the host reads in the
  // completed event.
  if (!MoveIntoPlace(partialPath_, resultFilePath_)) {
    return Interrupt(FileReason(errno));
  }
  // Cleared so that the destructor does not look for a partial file that has become the finished
  // one.
  partialPath_.clear();
  completed_ = true;
  if (source_.totalBytes < 0) source_.totalBytes = bytes_;
  ReportProgress(true);
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
}

// Stops the flow and decides whether it can go on later. After it, either the partial file and
// source_.ranges both remain and Resume can continue, or both are gone and done() is true.
void DownloadOperation::Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  CloseStream();
  CloseFile();
  waitingForRange_ = false;
  // Relies on the order of WebView2's enumeration, where the network and server reasons lie
  // together between these two.
  const bool network = reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED &&
                       reason <= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CROSS_ORIGIN_REDIRECT;
  if (!(network && source_.ranges) || partialPath_.empty()) {
    RemovePartial();
    source_.ranges = false;
  }
  ReportProgress(true);
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, reason);
}

// Can be called at any time, also with nothing open. stream_ is emptied before the close is sent,
// so answers still on their way no longer match it and OnRead drops them.
void DownloadOperation::CloseStream() {
  if (!stream_.empty()) Send("IO.close", {{"handle", std::exchange(stream_, std::string())}});
  readsInFlight_ = 0;
  answered_.clear();
  // The next stream, such as a range response, numbers its reads from 0 again.
  nextRead_ = nextWrite_ = 0;
  // The page's navigation (or the range fetch) ends without a response.
  if (request_) std::exchange(request_, nullptr)->Fail("Aborted");
}

void DownloadOperation::CloseFile() {
  // Goes before the descriptor: the transfer's thread writes to it until the destructor has waited
  // for that thread.
  direct_.reset();
  directAccepted_ = false;
  if (file_ >= 0) ::close(std::exchange(file_, -1));
}

void DownloadOperation::RemovePartial() {
  if (!partialPath_.empty()) ::unlink(std::exchange(partialPath_, std::string()).c_str());
}

void DownloadOperation::TakeRangeResponse(int status, const Json& headers, const std::string& stream,
                                          std::shared_ptr<PausedRequest> request) {
  // The answer came too late, after a cancellation or an interruption. Its stream and request are
  // still ended here, as nothing else holds them.
  if (!waitingForRange_ || finished()) {
    if (!stream.empty()) Send("IO.close", {{"handle", stream}});
    if (request) request->Fail("Aborted");
    return;
  }
  waitingForRange_ = false;
  // Stored before the checks so that an Interrupt below fails it through CloseStream.
  request_ = std::move(request);
  if (stream.empty()) return Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
  stream_ = stream;
  const std::string range = headers.value("content-range", std::string());
  // The answer must begin exactly where the file ends: with 400 bytes written, "bytes
  // 400-999/1000" fits, while any other start would leave a gap or a repeat.
  const std::string expected = "bytes " + std::to_string(bytes_) + "-";
  // The file may still be open from a stream that was cut short, and it is reopened for appending.
  CloseFile();
  if (status == 206 && range.rfind(expected, 0) == 0) {
    if (!OpenPartial(true)) return;
  } else if (status == 200) {
    // The server sent the whole body again (it changed, or ranges went
    // away): the file starts over.
    if (::truncate(partialPath_.c_str(), 0) != 0 || !OpenPartial(true)) return Interrupt(FileReason(errno));
    bytes_ = 0;
  } else {
    return Interrupt(status == 206 ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE : ServerReason(status));
  }
  flowingSince_ = Clock::now();
  bytesAtFlowStart_ = bytes_;
  // If the host paused during the wait this sends nothing, and the open stream waits for Resume.
  ReadNext();
}

void DownloadOperation::RangeFailed() {
  if (!waitingForRange_ || finished()) return;
  waitingForRange_ = false;
  Interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
}

// Cuts the operation loose from its page while the host may still hold it. The host can go on
// reading its values, but an unfinished download cannot be continued.
void DownloadOperation::Detach() {
  if (!guid_.empty() && !completed_ && !cancelled_) Send("Browser.cancelDownload", {{"guid", guid_}});
  // Comes while session_ is still set, because closing the stream needs a command to the browser.
  CloseStream();
  CloseFile();
  if (!completed_) RemovePartial();
  session_ = nullptr;
  fetchRange_ = nullptr;
  // The host's handlers are let go of: nothing is raised any more.
  stateChanged_.Clear();
  endTimeChanged_.Clear();
  bytesChanged_.Clear();
  if (!completed_ && !cancelled_) {
    // Set directly, as the handlers are gone; a host that asks later still learns how the download
    // ended.
    state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN;
  }
}

// Stores both values before raising, so a handler that asks for them gets the new ones. An
// unchanged pair raises nothing.
void DownloadOperation::SetState(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  if (state == state_ && reason == reason_) return;
  state_ = state;
  reason_ = reason;
  // A handler may release the host's last reference; this one keeps the object alive until Raise
  // returns.
  const ComPtr<DownloadOperation> keep(this);
  stateChanged_.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
}

// Without `final`, reports closer together than kProgressInterval are dropped. The last one before
// a stop or a pause must be final, or the host would be left with an old count.
void DownloadOperation::ReportProgress(bool final) {
  const Clock::time_point now = Clock::now();
  if (!final && now - lastReport_ < kProgressInterval) return;
  lastReport_ = now;
  const ComPtr<DownloadOperation> keep(this);
  if (bytes_ != reportedBytes_) {
    // Noted before raising, so a report made from inside the handler does not announce the same
    // count again.
    reportedBytes_ = bytes_;
    bytesChanged_.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
  }
  std::string endTime = EstimateEndTime();
  if (endTime != endTime_) {
    endTime_ = std::move(endTime);
    endTimeChanged_.Raise(static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
  }
}

std::string DownloadOperation::EstimateEndTime() const {
  const auto wallNow = std::chrono::system_clock::now();
  if (completed_) return Iso8601(wallNow);
  // With no length, or no body coming in, there is nothing to calculate from, and the last
  // estimate stays.
  if (source_.totalBytes < 0 || paused_ || (stream_.empty() && !directAccepted_)) return endTime_;
  const double seconds = std::chrono::duration<double>(Clock::now() - flowingSince_).count();
  const double flowed = static_cast<double>(bytes_ - bytesAtFlowStart_);
  if (seconds <= 0 || flowed <= 0) return endTime_;
  // Time left at the average rate since the flow last started: 2,000,000 bytes in 4 s is 500,000 a
  // second, so 3,000,000 left takes 6 s.
  const double left = static_cast<double>(source_.totalBytes - bytes_) / (flowed / seconds);
  return Iso8601(wallNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                               std::chrono::duration<double>(left)));
}

// `done` may run before this returns, when the page is gone, so callers must have their own state
// in order before they call.
void DownloadOperation::Send(const std::string& method, Json params,
                             std::function<void(const PageSession::Response&)> done) {
  if (!session_ || session_->closed()) {
    // The page is gone: what waited on an answer learns it now.
    if (done) done(PageSession::Response{Json::object(), engine::devtools::ProtocolError{-32000, "page gone"}});
    return;
  }
  session_->Send(method, std::move(params), std::move(done));
}

HRESULT DownloadOperation::get_Uri(LPWSTR* uri) { return CopyOut(source_.url, uri); }
HRESULT DownloadOperation::get_MimeType(LPWSTR* mimeType) { return CopyOut(source_.mimeType, mimeType); }
HRESULT DownloadOperation::get_ResultFilePath(LPWSTR* path) { return CopyOut(resultFilePath_, path); }
HRESULT DownloadOperation::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) { return CopyOut(state_, state); }
HRESULT DownloadOperation::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) {
  return CopyOut(reason_, reason);
}
HRESULT DownloadOperation::get_TotalBytesToReceive(std::int64_t* total) { return CopyOut(source_.totalBytes, total); }
HRESULT DownloadOperation::get_CanResume(BOOL* canResume) {
  // Paused with its stream open, or cut off where the server takes ranges.
  const bool resumable = state_ == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && !finished() &&
                         ((paused_ && (!stream_.empty() || direct_)) || source_.ranges);
  return CopyOut(resumable, canResume);
}
HRESULT DownloadOperation::get_BytesReceived(std::int64_t* bytes) { return CopyOut(bytes_, bytes); }
// The value last announced rather than a new estimate, so it agrees with the latest event.
HRESULT DownloadOperation::get_EstimatedEndTime(LPWSTR* endTime) { return CopyOut(endTime_, endTime); }

HRESULT DownloadOperation::Cancel() {
  if (completed_ || cancelled_ || !session_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Set before anything is closed or raised, so calls made from a handler find the download
  // finished. started_ keeps a later Start from opening a file.
  cancelled_ = true;
  started_ = true;
  if (!guid_.empty()) {
    Send("Browser.cancelDownload", {{"guid", guid_}});
    if (!browserFile_.empty()) ::unlink(std::exchange(browserFile_, std::string()).c_str());
  }
  CloseStream();
  CloseFile();
  RemovePartial();
  waitingForRange_ = false;
  // Without ranges there is no way to resume.
  source_.ranges = false;
  ReportProgress(true);
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
  return S_OK;
}

HRESULT DownloadOperation::Pause() {
  // What the browser writes itself can never pause, whatever its state.
  if (!guid_.empty()) return kNotSupported;
  if (finished()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (paused_) return S_OK;
  if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Only a body still coming through its stream can stop where it is.
  if (stream_.empty() && !waitingForRange_ && !direct_) return kNotSupported;
  // Stops new reads only. Those already sent are still answered and written, so the count can grow
  // a little after the pause.
  paused_ = true;
  if (direct_) direct_->Pause();
  ReportProgress(true);
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED);
  return S_OK;
}

HRESULT DownloadOperation::Resume() {
  if (finished()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) return S_OK;
  // What was paused is still attached: an open stream, a range request under way or a direct
  // transfer. It goes on where it stopped, without a new request.
  if (paused_ && (!stream_.empty() || waitingForRange_ || direct_)) {
    paused_ = false;
    if (direct_) direct_->Resume();
    // Measured anew, so the time spent paused does not lower the rate.
    flowingSince_ = Clock::now();
    bytesAtFlowStart_ = bytes_;
    SetState(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
    ReadNext();
    return S_OK;
  }
  // From here on the rest needs a new request, which takes a server with ranges, a way to ask and
  // a partial file to append to.
  if (!source_.ranges || (!fetchRange_ && !directRequest_) || partialPath_.empty()) return kNotSupported;
  if (directRequest_) {
    if (!OpenPartial(true)) return E_FAIL;
    paused_ = false;
    // Under way before the host hears of it, so that its handler can pause
    // or cancel it.
    StartDirect();
    SetState(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
    return S_OK;
  }
  paused_ = false;
  waitingForRange_ = true;
  SetState(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
  // Asked again because the handler just raised may have cancelled the download, which clears
  // waitingForRange_, or detached it, which clears fetchRange_.
  if (waitingForRange_ && fetchRange_) fetchRange_(*this, bytes_);
  return S_OK;
}

HRESULT DownloadOperation::add_StateChanged(ICoreWebView2StateChangedEventHandler* h, EventRegistrationToken* t) {
  return stateChanged_.Add(h, t);
}
HRESULT DownloadOperation::remove_StateChanged(EventRegistrationToken t) { return stateChanged_.Remove(t); }
HRESULT DownloadOperation::add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler* h,
                                                       EventRegistrationToken* t) {
  return endTimeChanged_.Add(h, t);
}
HRESULT DownloadOperation::remove_EstimatedEndTimeChanged(EventRegistrationToken t) {
  return endTimeChanged_.Remove(t);
}
HRESULT DownloadOperation::add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* h,
                                                    EventRegistrationToken* t) {
  return bytesChanged_.Add(h, t);
}
HRESULT DownloadOperation::remove_BytesReceivedChanged(EventRegistrationToken t) { return bytesChanged_.Remove(t); }

}  // namespace engine::loader
