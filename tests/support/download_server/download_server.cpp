/*
 * Serves files from memory over HTTP on the loopback address, and can refuse, slow down or cut off
 * a download on purpose. One thread accepts connections and gives each its own thread, which reads
 * a single request, looks up the path, answers and closes. Tests register files and read back what
 * was requested and sent through the record kept for each path. A mutex guards the file table and
 * the connection list, and a stop flag, looked at between short polls, lets the destructor join
 * the threads.
 */
#include "tests/support/download_server/download_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

namespace {

// Each search begins at a line break, so the request line is skipped and a name matches only at
// the start of a line, in any case. A missing header gives empty text, the same as an empty one.
std::string HeaderValue(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, (name + ":").c_str(), name.size() + 1) != 0) continue;
    std::size_t start = at + name.size() + 1;
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
  }
  return {};
}

}  // namespace

DownloadServer::DownloadServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays zero, so the system picks a free one and getsockname reads it back. If any step
  // fails no thread is started, which is why the destructor checks before joining.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

DownloadServer::~DownloadServer() {
  // The order matters. The flag lets the loops end, and the acceptor is joined first because it
  // alone adds connections, so the list can then be walked without the lock. The listener is
  // closed last, when no thread polls it any more.
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& connection : connections_) connection.join();
  if (listener_ >= 0) ::close(listener_);
}

DownloadServer::Seen& DownloadServer::Serve(const std::string& path, File file) {
  std::lock_guard lock(mutex_);
  Entry& entry = files_[path];
  // Serving a path again replaces the file but keeps its record. An answer already under way holds
  // its own shared pointer and finishes with the old file.
  entry.file = std::make_shared<const File>(std::move(file));
  return *entry.seen;
}

std::string DownloadServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The same size and seed give the same bytes, so a test can compare a download without storing it,
// and a shorter pattern is the start of a longer one. The state wraps at 32 bits and its top byte
// is used: seed 0 starts at 1, steps to 1015568748 and gives 60 first.
std::string DownloadServer::Pattern(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

void DownloadServer::Accept() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    // The wait is limited to 100 ms so that the stop flag is noticed even when nobody connects.
    if (::poll(&wait, 1, 100) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] {
      Answer(socket);
      ::close(socket);
    });
  }
}

bool DownloadServer::SendAll(int socket, const char* data, std::size_t size, Seen* seen) {
  while (size > 0) {
    if (stopping_) return false;
    pollfd wait{socket, POLLOUT, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    // MSG_NOSIGNAL turns a client that hung up into an error instead of a signal that would end
    // the test program. MSG_DONTWAIT keeps a large send from blocking past the stop check.
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    // Counts what the system accepted for sending, which may be more than the client has read.
    if (seen) seen->sent += n;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void DownloadServer::Answer(int socket) {
  std::string head;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline && !stopping_) {
    pollfd wait{socket, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t space = head.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the path /a.
  const std::size_t end = head.find(' ', space + 1);
  if (space == std::string::npos || end == std::string::npos) return;
  const std::string path = head.substr(space + 1, end - space - 1);

  std::shared_ptr<const File> shared;
  Seen* seen = nullptr;
  {
    // The lock covers only the lookup, so a slow download does not hold up other requests or
    // Serve.
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found != files_.end()) {
      shared = found->second.file;
      seen = found->second.seen.get();
    }
  }
  if (!seen) {
    const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(socket, missing.data(), missing.size(), nullptr);
    return;
  }
  const File& file = *shared;
  // Refused requests count too. With served at 2, request 3 and later ones get 503.
  const int request = ++seen->requests;
  const std::string range = HeaderValue(head, "Range");
  const std::string cookie = HeaderValue(head, "Cookie");
  {
    std::lock_guard lock(seen->mutex);
    seen->rangeHeaders.push_back(range);
    seen->cookieHeaders.push_back(cookie);
  }
  const char* refusal = nullptr;
  if (file.served > 0 && request > file.served) refusal = "503 Service Unavailable";
  // Checked second, so a wrong cookie gives 403 even when the file's requests are used up.
  if (!file.cookie.empty() && cookie != file.cookie) refusal = "403 Forbidden";
  if (refusal) {
    const std::string refused = std::string("HTTP/1.1 ") + refusal + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(socket, refused.data(), refused.size(), nullptr);
    return;
  }
  std::size_t from = 0;
  std::string status = "200 OK";
  std::string extra;
  if (file.ranges) {
    extra += "Accept-Ranges: bytes\r\n";
    if (!file.etag.empty()) extra += "ETag: " + file.etag + "\r\n";
    if (range.rfind("bytes=", 0) == 0) {
      // Only the start is read. With a body of 1000 bytes, "bytes=400-" gives Content-Range
      // 400-999/1000 and a length of 600; a start of 1000 gets 416.
      from = std::stoull(range.substr(6));
      if (from >= file.body.size()) {
        const std::string refused = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(socket, refused.data(), refused.size(), nullptr);
        return;
      }
      status = "206 Partial Content";
      extra += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(file.body.size() - 1) + "/" +
               std::to_string(file.body.size()) + "\r\n";
    }
  }
  if (!file.disposition.empty()) extra += "Content-Disposition: " + file.disposition + "\r\n";
  // The length announces the whole remainder even when the connection will be cut, so the client
  // can tell that bytes are missing.
  const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + file.contentType +
                               "\r\nContent-Length: " + std::to_string(file.body.size() - from) +
                               "\r\nCache-Control: no-store\r\nConnection: close\r\n" + extra + "\r\n";
  if (!SendAll(socket, response.data(), response.size(), nullptr)) return;
  // The cut is measured from the start of this answer: with drops at 1 and dropAfter at 300,
  // request 1 stops after 300 bytes and request 2 runs to the end.
  const std::size_t stopAt =
      request <= file.drops && file.dropAfter > 0 ? std::min(from + file.dropAfter, file.body.size()) : file.body.size();
  for (std::size_t at = from; at < stopAt;) {
    const std::size_t size = std::min(file.chunk, stopAt - at);
    // Only body bytes go into the record; the heads are sent without it.
    if (!SendAll(socket, file.body.data() + at, size, seen)) return;
    at += size;
    if (file.pause.count() > 0) std::this_thread::sleep_for(file.pause);
  }
  // A cut-off connection ends at once, without the rest of its body.
  if (stopAt < file.body.size()) {
    // A linger time of zero makes the close in the connection's thread reset the connection and
    // discard unsent data.
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
}

}  // namespace test_support
