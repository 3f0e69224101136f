#include "engine/devtools/devtools_connection.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace engine::devtools {

namespace {

CommandResponse GoneResponse(const std::string& reason) {
  CommandResponse response;
  response.error = ProtocolError{0, "browser gone: " + reason, true};
  return response;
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

}  // namespace

DevToolsConnection::DevToolsConnection(int readFd, int writeFd, Dispatcher dispatcher, int exitFd)
    : readFd_(readFd),
      writeFd_(writeFd),
      exitFd_(exitFd),
      stopFd_(eventfd(0, EFD_CLOEXEC)),
      dispatcher_(std::move(dispatcher)) {
  // Non-blocking reads let us drain what a dead browser left in the pipe.
  if (readFd_ >= 0) fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL) | O_NONBLOCK);
  // The writer thread waits in poll instead, so a stuck browser cannot hold
  // up shutdown.
  if (writeFd_ >= 0) fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
}

DevToolsConnection::~DevToolsConnection() {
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
  for (int fd : {readFd_, writeFd_, exitFd_, stopFd_}) {
    if (fd >= 0) close(fd);
  }
}

void DevToolsConnection::SetDisconnectHandler(DisconnectHandler handler) { onDisconnect_ = std::move(handler); }

void DevToolsConnection::Start() {
  if (readFd_ < 0 || writeFd_ < 0 || stopFd_ < 0) {
    Shut("no pipe to the browser", true);
    return;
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
    if (!closed_) {
      nlohmann::json message{{"id", id}, {"method", method}};
      if (!params.is_null()) message["params"] = std::move(params);
      if (!sessionId.empty()) message["sessionId"] = sessionId;
      std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      text.push_back('\0');
      outgoing_.push_back(std::move(text));
      pending_.emplace(id, std::move(callback));
      writeReady_.notify_one();
      return id;
    }
  }
  if (callback) Dispatch([callback = std::move(callback)] { callback(GoneResponse("not connected")); });
  return id;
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
  std::string buffer;
  char chunk[65536];
  bool exited = false;
  for (;;) {
    pollfd fds[3] = {{readFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {exitFd_, POLLIN, 0}};
    if (!exited && poll(fds, exitFd_ >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      Shut(std::string("poll failed: ") + std::strerror(errno), true);
      return;
    }
    if (fds[1].revents) return;
    // The process is gone but a helper may still hold the pipe: take what is
    // there, then stop.
    if (fds[2].revents) exited = true;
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
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (!HandleMessages(buffer)) return;
  }
}

bool DevToolsConnection::HandleMessages(std::string& buffer) {
  // Messages end with a NUL byte.
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = end + 1) {
    try {
      HandleMessage(buffer.substr(start, end - start));
    } catch (const std::exception& e) {
      Shut(std::string("malformed message from the browser: ") + e.what(), true);
      return false;
    }
  }
  buffer.erase(0, start);
  return true;
}

void DevToolsConnection::HandleMessage(const std::string& text) {
  nlohmann::json message = nlohmann::json::parse(text);
  if (!message.is_object()) throw std::runtime_error("not an object");

  if (auto id = message.find("id"); id != message.end()) {
    std::int64_t key = id->get<std::int64_t>();
    CommandCallback callback;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(key);
      if (it == pending_.end()) return;  // answered after we gave up on it
      callback = std::move(it->second);
      pending_.erase(it);
    }
    CommandResponse response;
    if (auto error = message.find("error"); error != message.end()) {
      response.error = ProtocolError{error->value("code", 0), error->value("message", std::string()), false};
      if (auto data = error->find("data"); data != error->end() && data->is_string()) {
        response.error->message += ": " + data->get<std::string>();
      }
    } else if (auto result = message.find("result"); result != message.end()) {
      response.result = std::move(*result);
    }
    if (callback) {
      Dispatch([callback = std::move(callback), response = std::move(response)] { callback(response); });
    }
    return;
  }

  std::string method = message.at("method").get<std::string>();
  std::string sessionId = message.value("sessionId", std::string());
  auto params = std::make_shared<const nlohmann::json>(message.value("params", nlohmann::json::object()));
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, subscription] : subscriptions_) {
      if (subscription->sessionId == sessionId && (subscription->method.empty() || subscription->method == method)) {
        targets.push_back(subscription);
      }
    }
  }
  for (auto& subscription : targets) {
    Dispatch([subscription, method, params] {
      if (subscription->active) subscription->handler(method, *params);
    });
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
      writeReady_.wait(lock, [this] { return stopping_ || closed_ || !outgoing_.empty(); });
      if (stopping_ || closed_) return;
      text = std::move(outgoing_.front());
      outgoing_.pop_front();
    }
    std::string error;
    if (!WriteAll(writeFd_, stopFd_, text, &error)) {
      Shut(error, true);
      return;
    }
  }
}

}  // namespace engine::devtools
