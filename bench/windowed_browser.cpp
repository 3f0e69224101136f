#include "bench/windowed_browser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "engine/devtools/browser_process.h"

namespace bench {

namespace {

constexpr const char* kNoAnswer = "the browser did not answer in time";

}  // namespace

std::unique_ptr<WindowedBrowser> WindowedBrowser::Launch(const std::string& executable, const std::string& profile,
                                                         std::string* error) {
  engine::devtools::LaunchOptions options;
  options.executable = executable;
  options.userDataFolder = profile;
  options.windowed = true;
  std::unique_ptr<WindowedBrowser> browser(new WindowedBrowser());
  browser->process_ = engine::devtools::BrowserProcess::Launch(options, error);
  if (!browser->process_) return nullptr;
  browser->in_ = browser->process_->TakeReadFd();
  browser->out_ = browser->process_->TakeWriteFd();
  return browser;
}

WindowedBrowser::~WindowedBrowser() {
  if (out_ >= 0) close(out_);
  if (in_ >= 0) close(in_);
  process_.reset();  // SIGTERM to the group, then SIGKILL; reaped
}

std::int64_t WindowedBrowser::Send(const std::string& method, const nlohmann::json& params,
                                   const std::string& session) {
  const std::int64_t id = nextId_++;
  nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text = message.dump();
  text.push_back('\0');
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(out_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::string("write: ") + std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return id;
}

std::optional<nlohmann::json> WindowedBrowser::Read(std::chrono::milliseconds timeout) {
  for (;;) {
    const std::size_t end = buffer_.find('\0', scanned_);
    if (end != std::string::npos) {
      nlohmann::json message = nlohmann::json::parse(buffer_.begin(), buffer_.begin() + static_cast<long>(end),
                                                     nullptr, false);
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      return message;
    }
    scanned_ = buffer_.size();
    pollfd p{in_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(timeout.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error_ = ready == 0 ? kNoAnswer : std::string("poll: ") + std::strerror(errno);
      return std::nullopt;
    }
    char chunk[65536];
    const ssize_t n = read(in_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n == 0 ? "the browser closed the pipe" : std::string("read: ") + std::strerror(errno);
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> WindowedBrowser::Await(std::int64_t id) {
  while (auto message = Read(std::chrono::duration_cast<std::chrono::milliseconds>(kBrowserTimeout))) {
    if (!message->is_object()) continue;
    auto found = message->find("id");
    if (found == message->end() || *found != id) continue;
    if (auto failure = message->find("error"); failure != message->end()) {
      error_ = failure->dump();
      return std::nullopt;
    }
    return message->value("result", nlohmann::json::object());
  }
  return std::nullopt;
}

void WindowedBrowser::Drain(std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const std::string before = error_;
    if (!Read(left)) {
      // Running out of time is what was asked for; a closed pipe is not.
      if (error_ == kNoAnswer) error_ = before;
      return;
    }
  }
}

}  // namespace bench
