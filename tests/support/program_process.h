#pragma once
// A program run as a person or a script runs it: its arguments, environment
// entries of the test's own, its output collected, passed on or dropped;
// killed and reaped if it outlives the test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pump_messages.h"

extern char** environ;

enum class ProgramOutput { kInherited, kCaptured, kDiscarded };

struct ProgramLaunch {
  std::vector<std::pair<std::string, std::string>> set;  // NAME, VALUE
  std::vector<std::string> unset;
  ProgramOutput output = ProgramOutput::kInherited;
};

class ProgramProcess {
 public:
  ProgramProcess(const std::string& program, const std::vector<std::string>& arguments, ProgramLaunch launch = {}) {
    // Everything the child needs is made before the fork: a test may run
    // threads (a site), so the child only calls what is safe there.
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      const auto named = [&](const std::string& n) { return n == name; };
      const bool replaced = std::any_of(launch.set.begin(), launch.set.end(), [&](const auto& p) { return named(p.first); });
      if (!replaced && std::none_of(launch.unset.begin(), launch.unset.end(), named)) entries.push_back(entry);
    }
    for (const auto& [name, value] : launch.set) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (launch.output == ProgramOutput::kCaptured && pipe2(out, O_CLOEXEC) != 0) return;
    const int discard = launch.output == ProgramOutput::kDiscarded ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    pid_ = fork();
    if (pid_ == 0) {
      const int target = launch.output == ProgramOutput::kCaptured ? out[1] : discard;
      if (target >= 0) {
        dup2(target, 1);
        dup2(target, 2);
      }
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (discard >= 0) close(discard);
    if (out[1] >= 0) close(out[1]);
    out_ = out[0];
  }

  ~ProgramProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int signal) const {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
  }
  // What it wrote so far, standard output and error together (captured only).
  const std::string& Output() {
    Read(0);
    return output_;
  }

  // Still running (not ended, not a zombie).
  bool Running() {
    if (ended_ || pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }

  // Its wait status once it ended, reading its output meanwhile; nothing
  // when it still runs at the deadline.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (!Read(20)) Pause();
    }
    if (!ended_) return std::nullopt;
    while (Read(0)) {
    }
    return status_;
  }

  // Its exit code once it ended by itself; -1 when a signal ended it or it
  // still runs at the deadline.
  int WaitForExit(std::chrono::milliseconds timeout) {
    const std::optional<int> status = Wait(timeout);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  // SIGTERM, as a desktop session ends it, then up to 10 s for it to end
  // while this side keeps its own display events flowing; SIGKILL after
  // that. The exit code, or -1 when it had to be killed or a signal ended it.
  int Terminate() {
    if (pid_ <= 0) return -1;
    if (!ended_) {
      kill(pid_, SIGTERM);
      PumpMessagesUntil([this] { return !Running(); }, std::chrono::seconds(10));
    }
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = true;
      return -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  // Reads what is there within `waitMs`; true when something came.
  bool Read(int waitMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      // It closed its output: nothing more to read.
      close(out_);
      out_ = -1;
      return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void Pause() const {
    if (out_ < 0) usleep(10 * 1000);
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string output_;
};
