/*
 * Starts a browser as a child process and exchanges JSON messages with it over two pipes, each
 * message ended by a NUL byte. Send writes a command and hands back its id; Await and AwaitAll
 * read until the matching replies arrive, dropping what else they pass, except that the event
 * named in Watch is remembered for AwaitEvent. All input goes through Read, which keeps unfinished
 * messages in buffer_ between calls, and failures leave their text in error_. Nothing here takes a
 * lock, so a pipe is to be used by one thread at a time.
 */
#include "bench/raw_browser.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/devtools/browser_process.h"

namespace bench {

namespace {

// Fixed by --remote-debugging-pipe: the browser reads fd 3, writes fd 4.
constexpr int kBrowserInput = 3;
constexpr int kBrowserOutput = 4;

// Drain compares error_ with this text to tell a timeout from a real failure, so no other failure
// may use the same words.
constexpr const char* kNoAnswer = "the browser did not answer in time";

}  // namespace

std::unique_ptr<RawBrowser> RawBrowser::Launch(const std::string& executable, const std::string& profile,
                                               std::string* error) {
  // The engine's own switches, so both start the same browser the same way.
  std::vector<std::string> args =
      engine::devtools::BrowserCommandLine(engine::devtools::LaunchOptions{executable, profile, {}, ""});
  // These pointers lead into the strings of args, which must stay unchanged until execv has run in
  // the child.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int toBrowser[2];
  int fromBrowser[2];
  if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; a changed parent id shows that
    // it was already gone by then.
    if (getppid() != parent) _exit(127);
    // A group of its own lets the destructor signal the browser and its helpers together through
    // -pid_.
    setpgid(0, 0);
    // Out of the way of 3 and 4 first, then into place (dup2 drops CLOEXEC).
    int input = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 64);
    int output = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 64);
    int devNull = open("/dev/null", O_RDWR);
    if (input < 0 || output < 0 || devNull < 0) _exit(127);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    // Were the pipes at 3, 4 and 5, 6, a direct dup2(3, 3) would change nothing and leave CLOEXEC
    // set, and execv would close the browser's input. The copies start at 64, so source and target
    // always differ.
    if (dup2(input, kBrowserInput) < 0 || dup2(output, kBrowserOutput) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up the child's ends: while it held the write end of fromBrowser, Read
  // would never see end of file when the browser exits.
  close(toBrowser[0]);
  close(fromBrowser[1]);
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(toBrowser[1]);
    close(fromBrowser[0]);
    return nullptr;
  }
  return std::unique_ptr<RawBrowser>(new RawBrowser(pid, fromBrowser[0], toBrowser[1]));
}

RawBrowser::~RawBrowser() {
  Close();
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-pid_, SIGKILL);  // helpers left behind
}

void BrowserPipe::Close() {
  if (out_ >= 0) close(out_);
  if (in_ >= 0) close(in_);
  out_ = -1;
  in_ = -1;
}

// JSON text escapes a NUL inside strings, so the final byte can only be the terminator. A pipe may
// take part of the text, hence the loop. The id is returned even when writing fails; the cause is
// then in error_.
std::int64_t BrowserPipe::Send(const std::string& method, const nlohmann::json& params, const std::string& session) {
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

// The timeout limits each wait for more bytes, not the whole message. Text that is not valid JSON
// comes back as a discarded value rather than nullopt, which is why callers test is_object.
std::optional<nlohmann::json> BrowserPipe::Read(std::chrono::milliseconds timeout) {
  for (;;) {
    const std::size_t end = buffer_.find('\0', scanned_);
    if (end != std::string::npos) {
      nlohmann::json message = nlohmann::json::parse(buffer_.begin(), buffer_.begin() + static_cast<long>(end),
                                                     nullptr, false);
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      return message;
    }
    // The next search starts at the new bytes: with 65536 bytes held and no NUL among them, it
    // resumes at 65536.
    scanned_ = buffer_.size();
    pollfd p{in_, POLLIN, 0};
    // A negative timeout would make poll wait forever, and NextEvent can pass one once its
    // deadline is over.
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

void BrowserPipe::Note(const nlohmann::json& message) {
  if (watchedSeen_ || !message.is_object()) return;
  if (message.value("method", std::string()) == watchedMethod_ &&
      message.value("sessionId", std::string()) == watchedSession_) {
    watchedSeen_ = true;
  }
}

// Replies to other ids are lost here, so with several commands in flight use AwaitAll instead of
// awaiting them one by one.
std::optional<nlohmann::json> BrowserPipe::Await(std::int64_t id) {
  while (auto message = Read()) {
    if (!message->is_object()) continue;
    auto found = message->find("id");
    if (found == message->end()) {
      Note(*message);
      continue;
    }
    if (*found != id) continue;
    if (auto failure = message->find("error"); failure != message->end()) {
      error_ = failure->dump();
      return std::nullopt;
    }
    return message->value("result", nlohmann::json::object());
  }
  return std::nullopt;
}

// Replies may come in any order. An error reply ends the wait even if its id is not in the list.
bool BrowserPipe::AwaitAll(const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> waiting = ids;
  while (!waiting.empty()) {
    auto message = Read();
    if (!message) return false;
    if (!message->is_object()) continue;
    auto found = message->find("id");
    if (found == message->end()) {
      Note(*message);
      continue;
    }
    if (message->contains("error")) {
      error_ = (*message)["error"].dump();
      return false;
    }
    std::erase(waiting, found->get<std::int64_t>());
  }
  return true;
}

// Call this before sending the command that causes the event, since Await may read past the event
// while looking for its reply.
void BrowserPipe::Watch(const std::string& method, const std::string& session) {
  watchedMethod_ = method;
  watchedSession_ = session;
  watchedSeen_ = false;
}

bool BrowserPipe::AwaitEvent() {
  while (!watchedSeen_) {
    auto message = Read();
    if (!message) return false;
    Note(*message);
  }
  return true;
}

// Skipped replies do not extend the deadline. Events returned here bypass Note, so they do not
// satisfy AwaitEvent.
std::optional<nlohmann::json> BrowserPipe::NextEvent(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto message = Read(left);
    if (!message) return std::nullopt;
    if (message->is_object() && !message->contains("id")) return message;
  }
}

void BrowserPipe::Drain(std::chrono::milliseconds time) {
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

std::optional<std::string> BrowserPipe::OpenPage() {
  auto target = Call("Target.createTarget", {{"url", "about:blank"}});
  if (!target) return std::nullopt;
  auto attached = Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
  if (!attached) return std::nullopt;
  const std::string session = (*attached)["sessionId"].get<std::string>();
  // Both in flight, as a client that knows what it wants sends them.
  const std::int64_t page = Send("Page.enable", nlohmann::json::object(), session);
  const std::int64_t runtime = Send("Runtime.enable", nlohmann::json::object(), session);
  if (!AwaitAll({page, runtime})) return std::nullopt;
  return session;
}

// Returns an empty string on success. If only the page fails, *browser still holds the running
// browser and *session is left untouched.
std::string LaunchWithPage(const std::string& executable, const std::string& profile,
                           std::unique_ptr<RawBrowser>* browser, std::string* session) {
  std::string error;
  *browser = RawBrowser::Launch(executable, profile, &error);
  if (!*browser) return "cannot start the browser: " + error;
  auto opened = (*browser)->OpenPage();
  if (!opened) return "no page: " + (*browser)->error();
  *session = *opened;
  return {};
}

}  // namespace bench
