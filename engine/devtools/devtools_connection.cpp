#include "engine/devtools/devtools_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "engine/devtools/large_answer.h"

namespace engine::devtools {

namespace {

CommandResponse GoneResponse(const std::string& reason) {
  CommandResponse response;
  response.error = ProtocolError{0, "browser gone: " + reason, true};
  return response;
}

// What is kept of a skipped message for the log: its start, escaped, so a
// huge or binary message cannot flood or garble the log.
constexpr std::size_t kLoggedPrefix = 48;
// A buffer grown by an exceptionally large message is given back after it.
constexpr std::size_t kKeptBuffer = std::size_t{1} << 20;
// What one read takes from the pipe.
constexpr std::size_t kReadChunk = 65536;
// How long the I/O thread leaves what the pipe has to the waiting creating
// thread before it reads it anyway (that thread may be kept in a nested loop
// that does not read).
constexpr int kCreatorTurnMs = 1;

void ReportSkipped(const std::string& what, std::string_view start, bool cutShort) {
  std::string line = "devtools: skipped a message from the browser: " + what + ": ";
  for (unsigned char c : start.substr(0, kLoggedPrefix)) {
    if (c >= 0x20 && c < 0x7f) {
      line.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    }
  }
  if (cutShort || start.size() > kLoggedPrefix) line += "...";
  line.push_back('\n');
  // One call, so lines from several connections do not interleave.
  std::fputs(line.c_str(), stderr);
}

void ReportSkipped(const std::string& reason, const std::string& text) {
  ReportSkipped(reason + " (" + std::to_string(text.size()) + " bytes)", text, false);
}

bool WriteAll(int fd, int stopFd, const std::string& data, std::string* error) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      *error = std::string("cannot write to the browser: ") + std::strerror(errno);
      return false;
    }
    // The pipe is full: wait for room, or for shutdown.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      *error = std::string("poll failed: ") + std::strerror(errno);
      return false;
    }
    if (fds[1].revents) {
      *error = "connection closed";
      return false;
    }
  }
  return true;
}

// write() that fails with EPIPE on a closed pipe instead of raising SIGPIPE
// on the calling thread, which belongs to the host: the signal is blocked
// for the call and a SIGPIPE it caused is taken back.
ssize_t WriteWithoutSignal(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  if (n < 0 && error == EPIPE && !pendingBefore) {
    const timespec none{};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

DevToolsConnection::DevToolsConnection(int readFd, int writeFd, Dispatcher dispatcher, int exitFd)
    : readFd_(readFd),
      writeFd_(writeFd),
      exitFd_(exitFd),
      stopFd_(eventfd(0, EFD_CLOEXEC)),
      dispatcher_(std::move(dispatcher)),
      turnFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Non-blocking reads let us drain what a dead browser left in the pipe.
  if (readFd_ >= 0) fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL) | O_NONBLOCK);
  // The writer thread waits in poll instead, so a stuck browser cannot hold
  // up shutdown.
  if (writeFd_ >= 0) fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
}

DevToolsConnection::~DevToolsConnection() {
  // First, so the creating thread no longer reads while this goes.
  if (watchToken_ >= 0) runtime::StopWatchingWhileWaiting(watchToken_);
  Shut("connection closed", false);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  writeReady_.notify_all();
  std::uint64_t one = 1;
  if (stopFd_ >= 0 && write(stopFd_, &one, sizeof one) < 0) {
    // Cannot happen for an eventfd far from overflow; the threads would then
    // still end on the pipe closing.
  }
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  for (int fd : {readFd_, writeFd_, exitFd_, stopFd_, turnFd_}) {
    if (fd >= 0) close(fd);
  }
}

void DevToolsConnection::SetDisconnectHandler(DisconnectHandler handler) { onDisconnect_ = std::move(handler); }

void DevToolsConnection::Start() {
  if (readFd_ < 0 || writeFd_ < 0 || stopFd_ < 0 || turnFd_ < 0) {
    Shut("no pipe to the browser", true);
    return;
  }
  if (readWhileWaiting_ && dispatcher_) {
    waitingBuffer_ = std::make_unique<char[]>(kReadChunk);
    watchToken_ = runtime::WatchWhileWaiting(readFd_, &waitingReader_);
  }
  reader_ = std::thread([this] { ReadLoop(); });
  writer_ = std::thread([this] { WriteLoop(); });
}

std::int64_t DevToolsConnection::SendCommand(const std::string& method, nlohmann::json params,
                                             const std::string& sessionId, CommandCallback callback) {
  std::int64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
  }
  // Made outside the lock: other senders and the reader need not wait for it.
  nlohmann::json message{{"id", id}, {"method", method}};
  if (!params.is_null()) message["params"] = std::move(params);
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\0');
  bool direct = false;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      pending_.emplace(id, std::move(callback));
      if (outgoing_.empty() && !writing_) {
        // Nothing is ahead of it: written from here, without waking the
        // writer thread.
        writing_ = true;
        direct = true;
      } else {
        outgoing_.push_back(std::move(text));
        writeReady_.notify_one();
      }
      if (!direct) return id;
    }
  }
  if (direct) {
    WriteDirectly(std::move(text));
  } else if (callback) {
    Dispatch([callback = std::move(callback)] { callback(GoneResponse("not connected")); });
  }
  return id;
}

void DevToolsConnection::WriteDirectly(std::string text) {
  // What the pipe takes now; the rest, and any failure, go to the writer
  // thread, which waits for room and ends the connection on an error.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = WriteWithoutSignal(writeFd_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::lock_guard lock(mutex_);
  writing_ = false;
  if (done < text.size() && !closed_) outgoing_.push_front(text.substr(done));
  if (!outgoing_.empty()) writeReady_.notify_one();
}

std::int64_t DevToolsConnection::Subscribe(const std::string& sessionId, const std::string& method,
                                           EventHandler handler) {
  auto subscription = std::make_shared<Subscription>();
  subscription->sessionId = sessionId;
  subscription->method = method;
  subscription->handler = std::move(handler);
  std::lock_guard lock(mutex_);
  std::int64_t id = nextId_++;
  subscriptions_.emplace(id, std::move(subscription));
  return id;
}

void DevToolsConnection::Unsubscribe(std::int64_t subscription) {
  std::lock_guard lock(mutex_);
  auto it = subscriptions_.find(subscription);
  if (it == subscriptions_.end()) return;
  it->second->active = false;
  subscriptions_.erase(it);
}

void DevToolsConnection::Deliver(std::function<void()> task) { delivered_.push_back(std::move(task)); }

void DevToolsConnection::FlushDelivered() {
  if (delivered_.empty()) return;
  if (delivered_.size() == 1) {
    Dispatch(std::move(delivered_.front()));
  } else {
    // One task for all a read brought: the receiving thread wakes once.
    Dispatch([tasks = std::move(delivered_)] {
      for (const auto& task : tasks) task();
    });
  }
  delivered_.clear();
}

void DevToolsConnection::Dispatch(std::function<void()> task) {
  if (dispatcher_) dispatcher_(std::move(task));
  else task();
}

void DevToolsConnection::Shut(const std::string& reason, bool notify) {
  std::unordered_map<std::int64_t, CommandCallback> pending;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    pending.swap(pending_);
    outgoing_.clear();
  }
  writeReady_.notify_all();
  // In id order, so callers see the same order they sent in.
  std::map<std::int64_t, CommandCallback> ordered(pending.begin(), pending.end());
  for (auto& [id, callback] : ordered) {
    if (callback) Dispatch([callback = std::move(callback), reason] { callback(GoneResponse(reason)); });
  }
  if (notify && onDisconnect_) Dispatch([handler = onDisconnect_, reason] { handler(reason); });
}

void DevToolsConnection::ReadLoop() {
  char chunk[kReadChunk];
  bool exited = false;
  // Whether the I/O thread left the pipe to the waiting creating thread last
  // time, and how many reads that thread had made then.
  bool yielded = false;
  std::uint64_t readsWhenYielded = 0;
  std::uint64_t turn;
  for (;;) {
    pollfd fds[4] = {{readFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {turnFd_, POLLIN, 0}, {exitFd_, POLLIN, 0}};
    if (!exited && poll(fds, exitFd_ >= 0 ? 4 : 3, -1) < 0) {
      if (errno == EINTR) continue;
      Shut(std::string("poll failed: ") + std::strerror(errno), true);
      return;
    }
    if (fds[1].revents) return;
    if (fds[2].revents && read(turnFd_, &turn, sizeof turn) < 0) {
      // Nothing to take back: another look cleared it.
    }
    // The process is gone but a helper may still hold the pipe: take what is
    // there, then stop.
    if (fds[3].revents) exited = true;
    if (!exited && !fds[0].revents) continue;
    if (!exited && !readerTurn_ && creatorWaiting_.load() > 0) {
      // The creating thread waits and reads this itself. Only while it keeps
      // reading: what it leaves for a turn is read here.
      const std::uint64_t reads = creatorReads_.load();
      if (!yielded || reads != readsWhenYielded) {
        yielded = true;
        readsWhenYielded = reads;
        pollfd wake[2] = {{stopFd_, POLLIN, 0}, {turnFd_, POLLIN, 0}};
        if (poll(wake, 2, kCreatorTurnMs) > 0 && wake[0].revents) return;
        if (wake[1].revents && read(turnFd_, &turn, sizeof turn) < 0) {
        }
        continue;
      }
    }
    yielded = false;
    std::lock_guard lock(readMutex_);
    ssize_t n = read(readFd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!exited) continue;
      Shut("the browser process exited", true);
      return;
    }
    if (n <= 0) {
      Shut(n == 0 ? "the browser closed the pipe" : std::string("read failed: ") + std::strerror(errno), true);
      return;
    }
    Consume(chunk, static_cast<std::size_t>(n));
    FlushDelivered();
    readerTurn_ = !partial_.empty() || discarding_;
  }
}

bool DevToolsConnection::WaitingReader::WaitBegins() {
  if (connection_.readerTurn_ || connection_.closed_) return false;
  ++connection_.creatorWaiting_;
  return true;
}

void DevToolsConnection::WaitingReader::WaitEnded() {
  DevToolsConnection& c = connection_;
  --c.creatorWaiting_;
  if (c.readerTurn_) return;
  // The I/O thread reading now takes what there is; this thread never waits
  // for it.
  std::unique_lock lock(c.readMutex_, std::try_to_lock);
  if (!lock || c.readerTurn_ || c.closed_) return;
  ssize_t n;
  do {
    n = read(c.readFd_, c.waitingBuffer_.get(), kReadChunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return;
  if (n > 0) {
    ++c.creatorReads_;
    c.Consume(c.waitingBuffer_.get(), static_cast<std::size_t>(n));
    c.FlushDelivered();
  }
  // A long message is parsed on the I/O thread, not here; the pipe's end
  // and errors end the connection there.
  if (n <= 0 || static_cast<std::size_t>(n) == kReadChunk || !c.partial_.empty() || c.discarding_) {
    c.HandToReaderThread();
  }
}

void DevToolsConnection::HandToReaderThread() {
  readerTurn_ = true;
  std::uint64_t one = 1;
  if (write(turnFd_, &one, sizeof one) < 0) {
    // Only a full counter fails, and the I/O thread is awake for it then.
  }
}

void DevToolsConnection::Consume(const char* data, std::size_t size) {
  // Messages end with a NUL byte.
  while (size > 0) {
    const char* end = static_cast<const char*>(std::memchr(data, '\0', size));
    const std::size_t length = end ? static_cast<std::size_t>(end - data) : size;
    if (!discarding_) {
      if (length > messageLimit_ - partial_.size()) {
        std::string start = partial_.substr(0, kLoggedPrefix);
        start.append(data, std::min(length, kLoggedPrefix - start.size()));
        ReportSkipped("longer than " + std::to_string(messageLimit_) + " bytes", start, true);
        // The rest goes unread up to the next message, so the browser
        // cannot make us hold more than the limit. An answer's command
        // fails rather than wait for ever (the browser puts the id first).
        discarding_ = true;
        std::string().swap(partial_);
        if (const std::optional<std::int64_t> id = LeadingAnswerId(start)) FailTooLong(*id);
      } else {
        partial_.append(data, length);
      }
    }
    if (!end) return;
    if (discarding_) {
      discarding_ = false;
    } else {
      try {
        HandleMessage(partial_);
      } catch (const std::exception& e) {
        ReportSkipped(std::string("cannot handle it: ") + e.what(), partial_);
      }
      if (partial_.capacity() > kKeptBuffer) {
        std::string().swap(partial_);
      } else {
        partial_.clear();
      }
    }
    data = end + 1;
    size -= length + 1;
  }
}

std::optional<std::int64_t> DevToolsConnection::LeadingAnswerId(std::string_view start) {
  constexpr std::string_view kPrefix = R"({"id":)";
  if (start.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::int64_t id = 0;
  std::size_t at = kPrefix.size();
  for (; at < start.size() && start[at] >= '0' && start[at] <= '9' && at < kPrefix.size() + 18; ++at) {
    id = id * 10 + (start[at] - '0');
  }
  if (at == kPrefix.size() || at >= start.size() || start[at] != ',') return std::nullopt;
  return id;
}

void DevToolsConnection::FailTooLong(std::int64_t id) {
  CommandCallback callback;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    callback = std::move(it->second);
    pending_.erase(it);
  }
  if (!callback) return;
  CommandResponse response;
  response.error = ProtocolError{0, "the browser's answer was longer than " + std::to_string(messageLimit_) + " bytes",
                                 false, true};
  Deliver([callback = std::move(callback), response = std::move(response)] { callback(response); });
}

void DevToolsConnection::HandleMessage(const std::string& text) {
  nlohmann::json message;
  try {
    if (auto large = ParseLargeAnswer(text)) {
      message = std::move(*large);
    } else {
      message = nlohmann::json::parse(text);
    }
  } catch (const nlohmann::json::parse_error& e) {
    // The parser stops past the end when the text ends inside a value.
    ReportSkipped(text.empty() ? "empty" : e.byte > text.size() ? "cut short" : "not JSON", text);
    return;
  }
  if (!message.is_object()) {
    ReportSkipped("not a JSON object", text);
    return;
  }

  if (auto id = message.find("id"); id != message.end()) {
    if (!id->is_number_integer()) {
      ReportSkipped("command id is not an integer", text);
      return;
    }
    HandleResponse(id->get<std::int64_t>(), message, text);
    return;
  }

  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    ReportSkipped("neither an answer nor an event", text);
    return;
  }
  auto session = message.find("sessionId");
  if (session != message.end() && !session->is_string()) {
    ReportSkipped("session id is not a string", text);
    return;
  }
  auto found = message.find("params");
  if (found != message.end() && !found->is_object() && !found->is_null()) {
    ReportSkipped("event params are not an object", text);
    return;
  }
  std::string name = method->get<std::string>();
  std::string sessionId = session != message.end() ? session->get<std::string>() : std::string();
  auto params = std::make_shared<const nlohmann::json>(
      found != message.end() && found->is_object() ? std::move(*found) : nlohmann::json::object());
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, subscription] : subscriptions_) {
      if (subscription->sessionId == sessionId && (subscription->method.empty() || subscription->method == name)) {
        targets.push_back(subscription);
      }
    }
  }
  for (auto& subscription : targets) {
    Deliver([subscription, name, params] {
      if (subscription->active) subscription->handler(name, *params);
    });
  }
}

void DevToolsConnection::HandleResponse(std::int64_t id, nlohmann::json& message, const std::string& text) {
  CommandCallback callback;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) {
      // A command stays pending until answered or shut, so this answers
      // nothing we sent; after a shut it is merely late.
      if (!closed_) ReportSkipped("answer to no pending command", text);
      return;
    }
    callback = std::move(it->second);
    pending_.erase(it);
  }
  // From here the command completes whatever the answer holds.
  CommandResponse response;
  auto error = message.find("error");
  auto result = message.find("result");
  if (error != message.end() && error->is_object()) {
    auto code = error->find("code");
    auto what = error->find("message");
    auto data = error->find("data");
    response.error = ProtocolError{code != error->end() && code->is_number_integer() ? code->get<int>() : 0,
                                   what != error->end() && what->is_string() ? what->get<std::string>() : "",
                                   false};
    if (data != error->end() && data->is_string()) response.error->message += ": " + data->get<std::string>();
  } else if (error != message.end() || (result != message.end() && !result->is_object())) {
    ReportSkipped("answer without a result or error object, failing its command", text);
    response.error = ProtocolError{0, "malformed answer from the browser", false};
  } else if (result != message.end()) {
    response.result = std::move(*result);
  }
  if (callback) {
    Deliver([callback = std::move(callback), response = std::move(response)] { callback(response); });
  }
}

void DevToolsConnection::WriteLoop() {
  // A closed pipe must fail the write, not kill the host with SIGPIPE; the
  // signal stays pending on this thread and dies with it.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  for (;;) {
    std::string text;
    {
      std::unique_lock lock(mutex_);
      writeReady_.wait(lock, [this] { return stopping_ || closed_ || (!outgoing_.empty() && !writing_); });
      if (stopping_ || closed_) return;
      text = std::move(outgoing_.front());
      outgoing_.pop_front();
      writing_ = true;
    }
    std::string error;
    const bool written = WriteAll(writeFd_, stopFd_, text, &error);
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    if (!written) {
      Shut(error, true);
      return;
    }
  }
}

}  // namespace engine::devtools
