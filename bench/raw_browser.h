#pragma once
// The least a program can do to drive the browser: fork and exec it with the
// DevTools pipe, write NUL-framed JSON, read with blocking calls on one
// thread. What the engine costs is measured against this.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

// Every wait on the browser gives up after this.
inline constexpr std::chrono::seconds kBrowserTimeout{30};

// The client's side of the browser's DevTools pipe: commands written as
// NUL-framed JSON, answers and events read back with blocking calls on one
// thread. Whoever starts the browser hands it the pipe's ends (RawBrowser
// below, LaunchWindowedBrowser) and ends the browser after Close.
class BrowserPipe {
 public:
  // Reads the browser's output from `in`, writes its input to `out`; both
  // are closed with Close or at the end.
  BrowserPipe(int in, int out) : in_(in), out_(out) {}
  virtual ~BrowserPipe() { Close(); }

  BrowserPipe(const BrowserPipe&) = delete;
  BrowserPipe& operator=(const BrowserPipe&) = delete;

  // Writes one command; its id. An empty session means the browser target.
  std::int64_t Send(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                    const std::string& session = {});
  // Reads until the answer to `id`; its result, or nothing on an error
  // answer, a closed pipe or no answer in time (see error()).
  std::optional<nlohmann::json> Await(std::int64_t id);
  // Reads until every one of `ids` is answered, in any order; false on an
  // error answer, a closed pipe or time out.
  bool AwaitAll(const std::vector<std::int64_t>& ids);
  std::optional<nlohmann::json> Call(const std::string& method,
                                     const nlohmann::json& params = nlohmann::json::object(),
                                     const std::string& session = {}) {
    return Await(Send(method, params, session));
  }

  // An about:blank page attached flat with Page and Runtime on: its session.
  std::optional<std::string> OpenPage();

  // Starts watching for one event of a session; EventSeen turns true once it
  // has been read, by Await or by AwaitEvent.
  void Watch(const std::string& method, const std::string& session);
  bool AwaitEvent();

  // The next event (a message without an id) of any session; answers read
  // meanwhile are dropped. Nothing when none came within `timeout` or the
  // pipe closed (see error()).
  std::optional<nlohmann::json> NextEvent(std::chrono::milliseconds timeout);
  // Reads and drops whatever comes for `time`, so the pipe never fills.
  void Drain(std::chrono::milliseconds time);

  const std::string& error() const { return error_; }

 protected:
  // Closes both ends (the browser reads the end of its input).
  void Close();

 private:
  // The next message; nothing on a closed pipe or time out.
  std::optional<nlohmann::json> Read(std::chrono::milliseconds timeout = kBrowserTimeout);
  void Note(const nlohmann::json& message);

  int in_;   // the browser's output
  int out_;  // the browser's input
  std::int64_t nextId_ = 1;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::string watchedMethod_;
  std::string watchedSession_;
  bool watchedSeen_ = false;
  std::string error_;
};

class RawBrowser : public BrowserPipe {
 public:
  // Starts `executable` with the same switches the engine passes and a fresh
  // profile in `profile`; null with `error` set on failure.
  static std::unique_ptr<RawBrowser> Launch(const std::string& executable, const std::string& profile,
                                            std::string* error);
  // Closes the pipe, then ends the browser and its helpers and reaps it.
  ~RawBrowser() override;

 private:
  RawBrowser(pid_t pid, int in, int out) : BrowserPipe(in, out), pid_(pid) {}

  pid_t pid_;
};

// A browser started as Launch does, with one page attached: where each floor
// starts. Empty on success, else why not.
std::string LaunchWithPage(const std::string& executable, const std::string& profile,
                           std::unique_ptr<RawBrowser>* browser, std::string* session);

}  // namespace bench
