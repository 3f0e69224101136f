#pragma once
// Starting and reaping child processes for the browser and its probes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace engine::devtools {

// One descriptor the child gets: `source` (the parent's) becomes `target`.
struct FdMapping {
  int source = -1;
  int target = -1;
};

// Forks and executes `argv[0]` with `argv`. The child's stdin is /dev/null,
// stdout and stderr are /dev/null unless mapped, every other descriptor is
// closed, the child leads a new process group, and it is killed when the
// forking thread ends (so launch
// from a thread that lives as long as the browser should). The child's exec
// failure shows as exit status 127. `environment` holds NAME=value entries
// that replace or add to this process's. Returns the pid, or -1 with `error`
// set.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<FdMapping>& fds,
                 std::string* error, const std::vector<std::string>& environment = {});

// Waits up to `timeout` for `pid` to end; the raw wait status, or nothing
// when it is still running at the deadline.
std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout);

// Like WaitForChild but leaves the child unreaped, so its pid and process
// group id stay ours.
std::optional<int> WaitForChildExit(pid_t pid, std::chrono::milliseconds timeout);

// SIGKILL to the child and its process group, then reap; for children that
// have to go now. Returns the raw wait status.
int KillAndReap(pid_t pid);

}  // namespace engine::devtools
