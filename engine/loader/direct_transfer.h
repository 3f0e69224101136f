#pragma once
// A download's body fetched over a connection of the engine's own, beside the
// browser's: the bytes go from the socket to the file on a thread of the
// transfer's own, at the pace of the server and the disk, instead of a block
// at a time through the browser's protocol as base64 text.
//
// It is asked only where it gets the very bytes the browser's response has: a
// GET of an http(s) address whose server takes ranges and gave the body's
// length and a validator (a strong ETag or Last-Modified), sent again with the headers the browser sent (its cookies among
// them), a range from `offset` and the body's validator (If-Range). Whatever
// it is not sure of — no connection, a certificate the system's store does
// not trust, another status, range, length, validator or encoding — it reports as
// refused before writing a byte, and the download goes the browser's way.
//
// Pausing stops reading the socket, so the server's sending stalls once the
// buffers on the way are full; resuming reads on. The events come to the
// thread that made the transfer, from its message loop, and never once the
// transfer is gone.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/loader/lifetime.h"

namespace httplib {
class Client;
}

namespace engine::loader {

class DirectTransfer {
 public:
  struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // as the browser sent them
    std::int64_t offset = 0;  // the first byte wanted
    std::int64_t total = 0;   // the whole body's length
    std::string validator;    // the body's ETag or Last-Modified, which the answer must carry
  };
  enum class End {
    kComplete,   // the body up to `total` is in the file
    kCut,        // the connection failed or ended short, after it was accepted
    kFileError,  // writing failed; `error` says why
    kRefused,    // the server's answer was not the range asked; nothing written
  };
  struct Events {
    std::function<void()> accepted;                           // the answer fits: bytes follow
    std::function<void(std::int64_t inFile)> progress;  // the bytes the file now holds
    std::function<void(End end, std::int64_t inFile, int error)> ended;
  };

  // The validator a range request checks: a strong ETag, else Last-Modified;
  // empty for none.
  static std::string StrongValidator(const std::string& etag, const std::string& lastModified) {
    return etag.empty() || etag.rfind("W/", 0) == 0 ? lastModified : etag;
  }

  // Whether a download of `url` could come this way at all, with a browser
  // started with `browserArguments`: not where the browser's requests take
  // another route (a proxy, rewritten host names) than a plain connection.
  static bool Possible(const std::string& url, const std::vector<std::string>& browserArguments);

  // Starts at once. `file` is open for writing where the bytes from `offset`
  // go, and stays open until the transfer is destroyed.
  DirectTransfer(Request request, int file, Events events);
  // Stops the transfer and waits for its thread; no event comes after.
  ~DirectTransfer();
  DirectTransfer(const DirectTransfer&) = delete;
  DirectTransfer& operator=(const DirectTransfer&) = delete;

  void Pause();
  void Resume();

 private:
  void Run();
  // False when the server's answer does not fit the request.
  bool Fits(int status, const std::string& contentRange, const std::string& contentLength,
            const std::string& encoding, const std::string& validator) const;
  // Writes what is gathered; false (and `error_` set) when the file refused.
  bool Flush();
  // Waits while paused; false when the transfer is stopping.
  bool WaitWhilePaused();
  void Post(std::function<void()> task);
  // The bytes written so far, to the creating thread.
  void PostProgress();
  // The addresses of `host`, none when it has none or the transfer stops
  // meanwhile: a stop never waits for the system's resolver.
  std::vector<std::string> LookUp(const std::string& host);

  const Request request_;
  const int file_;
  const Events events_;
  const unsigned long thread_;  // the creating thread, where the events run
  std::string path_;            // what the request asks for
  std::string name_;            // the server's name to look up; empty for an address
  std::unique_ptr<httplib::Client> client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stopping_ = false;
  bool running_ = true;  // until the thread's last step
  // A duplicate of the connection's socket, which stopping shuts down
  // without the client's lock; open until the thread's last step, so its
  // number is never another file's.
  int socket_ = -1;
  // On the transfer's thread only.
  std::string gathered_;
  std::int64_t written_ = 0;
  int error_ = 0;
  bool accepted_ = false;
  Lifetime lifetime_;
  const Lifetime::Token token_ = lifetime_.token();  // the thread's copy: the mark itself goes on this one
  std::thread worker_;  // last: started when the rest is ready
};

}  // namespace engine::loader
