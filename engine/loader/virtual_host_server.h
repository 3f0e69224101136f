#pragma once
// Streams the files of virtual hosts to the browser. The page's request for
// https://<host>/<path> is continued with its address rewritten to this
// server (Fetch.continueRequest's url, which the page never sees), so the
// browser reads the file in pieces as it needs them, ranges included,
// instead of taking it whole through the protocol.
//
// The server listens on 127.0.0.1 only and answers only addresses the
// engine handed out: each names a ticket, an unguessable random token for
// one file the engine opened itself, good for one request. Anything else
// gets 404, so other programs and pages on the machine can read nothing
// through it.
//
// One server for the process, while some view maps a host; its threads never
// call host code.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::loader {

class VirtualHostServer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // The running server, started if none is; null when it cannot listen.
  static std::shared_ptr<VirtualHostServer> Acquire();
  ~VirtualHostServer();
  VirtualHostServer(const VirtualHostServer&) = delete;
  VirtualHostServer& operator=(const VirtualHostServer&) = delete;

  // The address that serves the open regular file `fd` once, with
  // `headers` besides its type, length and ranges; the server owns `fd`
  // from now on.
  std::string Offer(int fd, std::uint64_t size, std::string mimeType, Headers headers);
  int port() const;

  // Tickets not taken within this time are dropped (the request they were
  // for went elsewhere or ended).
  static constexpr int kTicketSeconds = 60;

 private:
  struct Impl;
  explicit VirtualHostServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::loader
