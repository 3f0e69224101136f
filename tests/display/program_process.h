#pragma once
// The program run as a person runs it, on the test's display, with whatever
// environment a test adds; ended with SIGTERM as a desktop session ends it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pump_messages.h"

class ProgramProcess {
 public:
  // Starts `program` with `arguments`; `environment` entries are NAME=VALUE.
  ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    pid_ = fork();
    if (pid_ != 0) return;
    unsetenv("VUV_HEADLESS");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  ~ProgramProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Still running (not ended, not a zombie).
  bool Running() {
    if (ended_ || pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }

  // SIGTERM, then up to 10 s for the program to end while this side keeps
  // its own display events flowing; SIGKILL after that. The exit code, or -1
  // when it had to be killed or ended by a signal.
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
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};
