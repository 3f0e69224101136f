// A download's own connection, stopped while it is still being set up: the
// server holds up the connect (its queue is full) or the TLS handshake (it
// never answers). Destroying the transfer must come back at once, not when
// the library gives up on the server.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/loader/direct_transfer.h"
#include "runtime/window/messages.h"
#include "tests/support/temp_folder.h"

namespace engine::loader {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that never accepts.
struct Listener {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  explicit Listener(int backlog) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket, backlog) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (socket >= 0) ::close(socket);
  }
  // A connection waits in its queue.
  bool Queued(std::chrono::milliseconds within) const {
    pollfd wait{socket, POLLIN, 0};
    return ::poll(&wait, 1, static_cast<int>(within.count())) == 1;
  }
};

int Connect(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

TEST(DirectDownloadTransfer, StopsAtOnceWhileTheServerHoldsUpTheConnectOrTheHandshake) {
  struct Case {
    const char* name;
    const char* scheme;
    bool fullQueue;  // connects are not taken: the connect waits
  };
  const Case cases[] = {
      {"connect", "http", true},
      {"TLS handshake", "https", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("vuv-direct-transfer-");
    const int file = ::open((folder / "partial").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    Listener listener(0);
    ASSERT_GT(listener.port, 0);
    // One connection fills a queue of none; the kernel drops the next one's
    // handshake, as a host off the network would.
    const int filler = c.fullQueue ? Connect(listener.port) : -1;
    if (c.fullQueue) {
      ASSERT_GE(filler, 0);
    }

    DirectTransfer::Request request;
    request.url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(listener.port) + "/file";
    request.total = 10;
    auto transfer = std::make_unique<DirectTransfer>(std::move(request), file, DirectTransfer::Events{});
    if (!c.fullQueue) {
      ASSERT_TRUE(listener.Queued(10s));  // the handshake is under way
    }

    // Should the destructor wait on the server, the server lets go after a
    // while, so that the test ends either way.
    std::mutex mutex;
    std::condition_variable changed;
    bool destroyed = false;
    bool letGo = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!changed.wait_for(lock, 10s, [&] { return destroyed; })) {
        letGo = true;
        ::shutdown(listener.socket, SHUT_RDWR);
        if (filler >= 0) ::shutdown(filler, SHUT_RDWR);
      }
    });
    transfer.reset();
    {
      std::lock_guard lock(mutex);
      destroyed = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(letGo) << "the transfer waited on the server";
    // What it posted finds it gone.
    MSG message;
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (filler >= 0) ::close(filler);
    ::close(file);
  }
}

}  // namespace
}  // namespace engine::loader
