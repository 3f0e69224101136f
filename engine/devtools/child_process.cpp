#include "engine/devtools/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace engine::devtools {

namespace {

// Above every target we map, so staging copies never collide with targets.
constexpr int kStagingFloor = 64;

// Only async-signal-safe calls from here on: other threads may hold locks.
[[noreturn]] void RunChild(pid_t parent, char* const* argv, char* const* envp, const std::vector<FdMapping>& fds,
                           int devNull) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  // Its own group, so signals reach whatever it starts too (a wrapper script
  // that runs the browser without exec).
  setpgid(0, 0);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  signal(SIGPIPE, SIG_DFL);

  // Stage first: a source may sit on another mapping's target.
  int staged[8];
  std::size_t count = fds.size() < 8 ? fds.size() : 8;
  for (std::size_t i = 0; i < count; ++i) {
    staged[i] = fcntl(fds[i].source, F_DUPFD_CLOEXEC, kStagingFloor);
    if (staged[i] < 0) _exit(127);
  }
  dup2(devNull, 0);
  dup2(devNull, 1);
  dup2(devNull, 2);
  int highest = 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (dup2(staged[i], fds[i].target) < 0) _exit(127);
    if (fds[i].target > highest) highest = fds[i].target;
  }
  close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<FdMapping>& fds,
                 std::string* error, const std::vector<std::string>& environment) {
  if (argv.empty() || fds.size() > 8) {
    if (error) *error = "bad child arguments";
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view inherited(*entry);
    const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& own) { return own.rfind(name, 0) == 0; });
    if (!replaced) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) {
    if (error) *error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return -1;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) RunChild(parent, args.data(), envp.data(), fds, devNull);
  int forkErrno = errno;
  close(devNull);
  if (pid < 0 && error) *error = std::string("fork failed: ") + std::strerror(forkErrno);
  return pid;
}

std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout) {
  if (!WaitForChildExit(pid, timeout)) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;  // not ours or already reaped
  }
  return status;
}

std::optional<int> WaitForChildExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    int done = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (done == 0 && info.si_pid == pid) {
      // The same encoding waitpid reports, so W* macros work on it.
      if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
      return info.si_status | (info.si_code == CLD_DUMPED ? 0x80 : 0);
    }
    if (done < 0 && errno != EINTR) return -1;  // not ours or already reaped
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int KillAndReap(pid_t pid) {
  // The leader is not reaped yet, so the group id cannot have been reused.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace engine::devtools
