/*
 * Serves pages from a map over HTTP on a loopback port the system picks, from a thread the object
 * starts and joins. Server threads read the map while the test may still be adding pages, so both
 * sides take the mutex.
 */
#include "tests/support/local_site/local_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

LocalSite::LocalSite(const std::function<void(httplib::Server&)>& setup) {
  server_.set_keep_alive_max_count(1);
  if (setup) setup(server_);
  // Registered after setup's handlers because httplib takes the first match, and this pattern
  // matches every path.
  server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(request.path);
    if (it == pages_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(it->second, "text/html; charset=utf-8");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LocalSite::~LocalSite() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LocalSite::Page(const std::string& path, const std::string& html) {
  std::lock_guard lock(mutex_);
  pages_[path] = html;
}

std::string LocalSite::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RefusedUrl() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Port 0 lets the kernel choose a free port, which getsockname reads back. The socket never
  // listens, so connections there are refused.
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace test_support
