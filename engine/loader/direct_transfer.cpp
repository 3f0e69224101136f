#include "engine/loader/direct_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <httplib.h>

#include "engine/loader/plain_text.h"
#include "engine/loader/write_all.h"
#include "runtime/window/messages.h"

namespace engine::loader {

namespace {

// Bytes gathered before a write: few system calls, little memory.
constexpr std::size_t kWriteBlock = 1 << 20;
// How often progress goes to the creating thread while bytes flow.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);
// The browser reached the server a moment ago: a connection that takes
// longer than this goes another way (a desktop's proxy settings, which the
// engine does not read), and the browser's response is not held long.
constexpr int kConnectSeconds = 5;
// A server silent for this long has dropped the transfer; a paused transfer
// does not read and so never times out.
constexpr int kSilenceSeconds = 60;

// Headers of the browser's request that belong to its own connection or
// would change what the server answers.
bool OwnHeader(const std::string& lower) {
  static const char* const kOwn[] = {"host", "connection", "keep-alive", "range", "if-range", "accept-encoding",
                                     "content-length", "transfer-encoding", "te", "upgrade", "expect",
                                     "proxy-authorization", "proxy-connection"};
  for (const char* name : kOwn) {
    if (lower == name) return true;
  }
  return false;
}

// The parts of an address the connection needs.
struct Address {
  std::string origin;  // "scheme://host[:port]"
  std::string host;    // lower case, an IPv6 address without its brackets
  std::string path;    // with the query, without the fragment
};

// Empty when `url` names a user, which the browser would not have sent on.
std::optional<Address> Split(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const std::size_t pathStart = url.find_first_of("/?#", scheme + 3);
  const std::string authority = url.substr(scheme + 3, pathStart - (scheme + 3));
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  Address address;
  address.origin = Lower(url.substr(0, scheme)) + "://" + authority;
  if (authority.front() == '[') {
    address.host = Lower(authority.substr(1, authority.find(']') - 1));
  } else {
    address.host = Lower(authority.substr(0, authority.find(':')));
  }
  address.path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
  address.path = address.path.substr(0, address.path.find('#'));
  // An address of a query alone, or of nothing, asks for the root.
  if (address.path.empty() || address.path.front() == '?') address.path = std::string(1, '/') + address.path;
  return address;
}

// Whether `host` is an address rather than a name to look up.
bool IsNumeric(const std::string& host) {
  in6_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Whether `host` names this machine by a loopback address.
bool LoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" ||
         (host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos);
}

}  // namespace

bool DirectTransfer::Possible(const std::string& url, const std::vector<std::string>& browserArguments) {
  const std::string lower = Lower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  const auto address = Split(url);
  if (!address) return false;
  for (const std::string& argument : browserArguments) {
    for (const char* rules : {"--host-resolver-rules", "--host-rules"}) {
      if (argument.rfind(rules, 0) == 0) return false;
    }
  }
  // The browser never sends this machine's own addresses through a proxy.
  if (LoopbackHost(address->host)) return true;
  for (const std::string& argument : browserArguments) {
    for (const char* route : {"--proxy-server", "--proxy-pac-url", "--proxy-auto-detect"}) {
      if (argument.rfind(route, 0) == 0) return false;
    }
  }
  // The browser takes a proxy from the environment too.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    if (const char* value = std::getenv(name); value && *value) return false;
  }
  return true;
}

DirectTransfer::DirectTransfer(Request request, int file, Events events)
    : request_(std::move(request)), file_(file), events_(std::move(events)), thread_(GetCurrentThreadId()) {
  // Possible() said the address splits.
  const Address address = Split(request_.url).value_or(Address{});
  path_ = address.path;
  if (!IsNumeric(address.host)) name_ = address.host;
  client_ = std::make_unique<httplib::Client>(address.origin);
  client_->set_connection_timeout(kConnectSeconds);
  client_->set_read_timeout(kSilenceSeconds);
  client_->set_follow_location(false);
  client_->set_decompress(false);
  // The browser's address is encoded already; encoding it again would ask
  // for another one ("+" becoming "%2B").
  client_->set_url_encode(false);
  client_->set_keep_alive(false);
  client_->enable_server_certificate_verification(true);
  client_->set_socket_options([this](int socket) {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (stopping_ && socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  });
  gathered_.reserve(kWriteBlock);
  worker_ = std::thread([this] { Run(); });
}

DirectTransfer::~DirectTransfer() {
  lifetime_.End();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Shutting the socket down ends a connect, handshake or read under way;
  // one made after it is shut down by a later turn, so it is done until the
  // thread is. The client's own stop would wait on its lock, held through
  // the connect and the handshake.
  for (;;) {
    std::unique_lock lock(mutex_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    if (changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !running_; })) break;
  }
  worker_.join();
}

void DirectTransfer::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void DirectTransfer::Resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

bool DirectTransfer::Fits(int status, const std::string& contentRange, const std::string& contentLength,
                          const std::string& encoding, const std::string& validator) const {
  if (!encoding.empty() && Lower(encoding) != "identity") return false;
  // The same validator names the same body; without one nothing would.
  if (request_.validator.empty() || validator != request_.validator) return false;
  const std::int64_t rest = request_.total - request_.offset;
  if (status == 206) {
    const std::string expected = "bytes " + std::to_string(request_.offset) + "-" +
                                 std::to_string(request_.total - 1) + "/" + std::to_string(request_.total);
    return contentRange == expected;
  }
  // The whole body, where the whole body was asked for.
  return status == 200 && request_.offset == 0 && contentLength == std::to_string(rest);
}

bool DirectTransfer::Flush() {
  if (const int error = WriteAll(file_, gathered_)) {
    error_ = error;
    return false;
  }
  written_ += static_cast<std::int64_t>(gathered_.size());
  gathered_.clear();
  return true;
}

bool DirectTransfer::WaitWhilePaused() {
  std::unique_lock lock(mutex_);
  if (paused_ && !stopping_) {
    lock.unlock();
    // What is gathered is in the file before the pause is: the bytes the
    // host sees are the bytes on disk.
    if (!Flush()) return false;
    PostProgress();
    lock.lock();
    changed_.wait(lock, [&] { return !paused_ || stopping_; });
  }
  return !stopping_;
}

std::vector<std::string> DirectTransfer::LookUp(const std::string& host) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::string> addresses;
  };
  auto lookup = std::make_shared<Lookup>();
  // The resolver cannot be interrupted: its thread keeps what it needs and
  // ends on its own, however long the system takes.
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) found = nullptr;
    for (const addrinfo* each = found; each; each = each->ai_next) {
      char text[INET6_ADDRSTRLEN] = {};
      const void* where =
          each->ai_family == AF_INET6
              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(each->ai_addr)->sin6_addr)
              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr);
      if ((each->ai_family == AF_INET || each->ai_family == AF_INET6) &&
          ::inet_ntop(each->ai_family, where, text, sizeof text) &&
          std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
        addresses.emplace_back(text);
      }
    }
    if (found) ::freeaddrinfo(found);
    std::lock_guard lock(lookup->mutex);
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  while (!lookup->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return lookup->finished; })) {
    std::lock_guard state(mutex_);
    if (stopping_) return {};
  }
  return lookup->addresses;
}

void DirectTransfer::PostProgress() {
  const std::int64_t inFile = request_.offset + written_;
  Post([progress = events_.progress, inFile] { progress(inFile); });
}

void DirectTransfer::Post(std::function<void()> task) {
  runtime::PostTask(thread_, [token = token_, task = std::move(task)] {
    if (!token.expired()) task();
  });
}

void DirectTransfer::Run() {
  // A write to a connection the server dropped (or one shut down to stop)
  // must fail, not kill the host with SIGPIPE; the signal stays pending on
  // this thread and dies with it.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  httplib::Headers headers;
  for (const auto& [name, value] : request_.headers) {
    if (!OwnHeader(Lower(name))) headers.emplace(name, value);
  }
  headers.emplace("Accept-Encoding", "identity");
  headers.emplace("Range", "bytes=" + std::to_string(request_.offset) + "-");
  if (!request_.validator.empty()) headers.emplace("If-Range", request_.validator);

  // The name is looked up first, where a stop need not wait for the
  // system's resolver; the connection goes to the addresses found in turn
  // (a few: each may take the connect's time) until one answers.
  std::vector<std::string> addresses{std::string()};  // none: the address itself
  if (!name_.empty()) addresses = LookUp(name_);
  constexpr std::size_t kMostAddresses = 3;
  if (addresses.size() > kMostAddresses) addresses.resize(kMostAddresses);

  auto lastProgress = std::chrono::steady_clock::now();
  bool answered = false;
  for (const std::string& address : addresses) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || answered) break;
    }
    if (!address.empty()) client_->set_hostname_addr_map({{name_, address}});
    client_->Get(
        path_, headers,
        [&](const httplib::Response& response) {
          answered = true;
          accepted_ = Fits(response.status, response.get_header_value("Content-Range"),
                           response.get_header_value("Content-Length"), response.get_header_value("Content-Encoding"),
                           StrongValidator(response.get_header_value("ETag"),
                                           response.get_header_value("Last-Modified")));
          {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
          }
          if (accepted_) Post(events_.accepted);
          return accepted_;
        },
        [&](const char* data, std::size_t size) {
          if (request_.offset + written_ + static_cast<std::int64_t>(gathered_.size() + size) > request_.total) {
            return false;  // more than the body holds
          }
          gathered_.append(data, size);
          if (gathered_.size() >= kWriteBlock && !Flush()) return false;
          const auto now = std::chrono::steady_clock::now();
          if (now - lastProgress >= kProgressEvery) {
            lastProgress = now;
            PostProgress();
          }
          return WaitWhilePaused();
        });
  }
  // What came whole is written whole.
  if (accepted_ && error_ == 0) Flush();
  End end = End::kRefused;
  if (accepted_) {
    if (error_ != 0) {
      end = End::kFileError;
    } else if (request_.offset + written_ == request_.total) {
      end = End::kComplete;
    } else {
      end = End::kCut;
    }
  }
  const std::int64_t inFile = request_.offset + written_;
  const int error = error_;
  Post([ended = events_.ended, end, inFile, error] { ended(end, inFile, error); });
  {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) ::close(std::exchange(socket_, -1));
    running_ = false;
  }
  changed_.notify_all();
}

}  // namespace engine::loader
