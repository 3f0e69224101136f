/*
 * Serves already opened files over HTTP on the loopback address, each under a random token that
 * works once. Offer stores a ticket in the map and returns its address; the GET handler, on a pool
 * thread, takes the ticket out and streams from its descriptor. The map is shared between callers
 * and pool threads, so the mutex guards it while the listener runs. Ownership of a descriptor
 * moves with its ticket, and it is closed after the response, when the ticket goes stale or when
 * the server ends.
 */
#include "engine/loader/virtual_host_server.h"

#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "engine/loader/random_token.h"

namespace engine::loader {

namespace {

using Clock = std::chrono::steady_clock;

struct Ticket {
  int fd = -1;
  std::uint64_t size = 0;
  std::string mimeType;
  VirtualHostServer::Headers headers;
  Clock::time_point offered;
};

constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

struct VirtualHostServer::Impl {
  httplib::Server http;
  std::thread listener;
  int port = 0;
  std::mutex mutex;
  std::map<std::string, Ticket> tickets;

  // Drops tickets nobody came for; under the mutex.
  void DropStale() {
    const auto now = Clock::now();
    for (auto it = tickets.begin(); it != tickets.end();) {
      // Checked only when Offer runs, so an unclaimed descriptor can stay open past the limit
      // until the next offer or the server's end.
      if (now - it->second.offered > std::chrono::seconds(kTicketSeconds)) {
        ::close(it->second.fd);
        it = tickets.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    Ticket ticket;
    {
      std::lock_guard lock(mutex);
      const auto it = tickets.find(request.matches[1].str());
      if (it == tickets.end()) {
        response.status = 404;
        return;
      }
      // Finding and erasing under one lock makes the ticket single-use: a second request for the
      // token gets 404. From here this call owns the descriptor.
      ticket = std::move(it->second);
      tickets.erase(it);
    }
    for (const auto& [name, value] : ticket.headers) response.set_header(name, value);
    response.set_header("Accept-Ranges", "bytes");
    const int fd = ticket.fd;
    // The provider runs after Serve has returned, so it captures the descriptor by value. A full
    // read of 600 KiB goes out as 256, 256 and 88 KiB; pread takes the offset, so ranges need no
    // seek. The last callback closes the descriptor, whether or not the transfer succeeded.
    response.set_content_provider(
        static_cast<std::size_t>(ticket.size), ticket.mimeType,
        [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::string buffer(std::min(length, kChunk), '\0');
          const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
          // A file that shrank meanwhile ends the response short.
          if (got <= 0) return false;
          return sink.write(buffer.data(), static_cast<std::size_t>(got));
        },
        [fd](bool) { ::close(fd); });
  }
};

std::shared_ptr<VirtualHostServer> VirtualHostServer::Acquire() {
  static std::mutex mutex;
  // Weak, so the server ends with its last holder and a later call starts a new one.
  static std::weak_ptr<VirtualHostServer> running;
  std::lock_guard lock(mutex);
  if (auto server = running.lock()) return server;
  auto impl = std::make_unique<Impl>();
  // Stays valid when the unique_ptr moves into the server object below; the handler and the
  // listener thread both use it.
  Impl* raw = impl.get();
  impl->http.new_task_queue = [] { return new httplib::ThreadPool(4); };
  // One request a connection: a connection the browser keeps idle would
  // hold a thread, and the server's end, until it timed out.
  impl->http.set_keep_alive_max_count(1);
  impl->http.Get(R"(/([0-9a-f]{32}))",
                 [raw](const httplib::Request& request, httplib::Response& response) { raw->Serve(request, response); });
  // Binding before the thread starts means the port is known by the time Offer builds an address,
  // and a failure returns with no thread to join.
  impl->port = impl->http.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) return nullptr;
  impl->listener = std::thread([raw] { raw->http.listen_after_bind(); });
  std::shared_ptr<VirtualHostServer> server(new VirtualHostServer(std::move(impl)));
  running = server;
  return server;
}

VirtualHostServer::VirtualHostServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VirtualHostServer::~VirtualHostServer() {
  // A stop before the listener runs would be lost and leave it running.
  for (int i = 0; i < 5000 && !impl_->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  // Needs no lock: the listener has been joined, so no handler can touch the map.
  for (auto& [token, ticket] : impl_->tickets) ::close(ticket.fd);
}

std::string VirtualHostServer::Offer(int fd, std::uint64_t size, std::string mimeType, Headers headers) {
  // The route accepts exactly 32 lowercase hex digits, so a token of any other form would get 404.
  const std::string token = RandomToken();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->DropStale();
    impl_->tickets[token] = Ticket{fd, size, std::move(mimeType), std::move(headers), Clock::now()};
  }
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + token;
}

int VirtualHostServer::port() const { return impl_->port; }

}  // namespace engine::loader
