#pragma once
// The full browser started as the engine starts it when pages get windows of
// their own (the engine's command line with `windowed`), driven the least
// way: NUL-framed JSON written to its pipe, answers read with blocking calls
// on one thread. The floor for the own-window path: nothing sits between the
// page's window and the display.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/raw_browser.h"

namespace engine::devtools {
class BrowserProcess;
}

namespace bench {

class WindowedBrowser {
 public:
  // Null with `error` set when the browser cannot be started.
  static std::unique_ptr<WindowedBrowser> Launch(const std::string& executable, const std::string& profile,
                                                 std::string* error);
  // Ends the browser, its windows with it.
  ~WindowedBrowser();

  WindowedBrowser(const WindowedBrowser&) = delete;
  WindowedBrowser& operator=(const WindowedBrowser&) = delete;

  // Writes one command; its id. An empty session means the browser target.
  std::int64_t Send(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                    const std::string& session = {});
  // Reads until the answer to `id`, dropping everything else; its result, or
  // nothing on an error answer, a closed pipe or no answer in time (error()).
  std::optional<nlohmann::json> Await(std::int64_t id);
  std::optional<nlohmann::json> Call(const std::string& method,
                                     const nlohmann::json& params = nlohmann::json::object(),
                                     const std::string& session = {}) {
    return Await(Send(method, params, session));
  }
  // Reads and drops whatever comes for `time`, so the pipe never fills.
  void Drain(std::chrono::milliseconds time);

  const std::string& error() const { return error_; }

 private:
  WindowedBrowser() = default;
  // The next message; nothing on a closed pipe or time out.
  std::optional<nlohmann::json> Read(std::chrono::milliseconds timeout);

  std::unique_ptr<engine::devtools::BrowserProcess> process_;
  int in_ = -1;   // the browser's output
  int out_ = -1;  // the browser's input
  std::int64_t nextId_ = 1;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::string error_;
};

}  // namespace bench
