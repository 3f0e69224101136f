#pragma once
// A loopback HTTP server for download tests, in full control of how a body
// goes out: at a set pace, with or without range requests, cut off after a
// number of bytes. It counts what it could hand to the connection, so a test
// sees a client that stopped reading: the server's sending stalls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class DownloadServer {
 public:
  struct File {
    std::string body;
    std::string contentType = "application/octet-stream";
    std::string disposition;  // the Content-Disposition header; none when empty
    bool ranges = true;       // answers Range with 206 and announces Accept-Ranges
    std::string etag = "\"v1\"";  // sent with ranges; empty: none
    std::size_t chunk = 64 * 1024;
    std::chrono::milliseconds pause{0};  // between chunks
    // The first `drops` responses' connections are closed after this many
    // body bytes each; 0: never.
    std::size_t dropAfter = 0;
    int drops = 1;
    // Requests after the first `served` are answered 503; 0: all are served.
    int served = 0;
    // A request without this Cookie header is answered 403; empty: none asked.
    std::string cookie;
  };
  // What happened to one file.
  struct Seen {
    std::atomic<int> requests{0};
    std::atomic<std::int64_t> sent{0};  // body bytes the connection took
    std::mutex mutex;
    std::vector<std::string> rangeHeaders;   // as sent; empty for none
    std::vector<std::string> cookieHeaders;  // likewise
  };

  DownloadServer();
  ~DownloadServer();
  DownloadServer(const DownloadServer&) = delete;
  DownloadServer& operator=(const DownloadServer&) = delete;

  // Serves `file` at `path` from now on.
  Seen& Serve(const std::string& path, File file);
  std::string Url(const std::string& path) const;
  int port() const { return port_; }

  // Bytes of `size` that differ along the file, so a misplaced block shows.
  static std::string Pattern(std::size_t size, std::uint32_t seed = 1);

 private:
  struct Entry {
    std::shared_ptr<const File> file;  // shared with the connections sending it
    std::unique_ptr<Seen> seen = std::make_unique<Seen>();
  };
  void Accept();
  void Answer(int socket);
  bool SendAll(int socket, const char* data, std::size_t size, Seen* seen);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Entry> files_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace test_support
