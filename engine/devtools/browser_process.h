#pragma once
// The browser child process with its DevTools pipe.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::devtools {

struct LaunchOptions {
  std::string executable;
  // Made with mode 0700 when missing; refused when it is a link or anyone
  // else could reach into it. Locked while the browser runs, and the
  // browser's temporary files go in it.
  std::string userDataFolder;
  std::vector<std::string> extraArguments;  // already split, appended after ours
  std::string language;                    // --lang= when not empty
  // Display pixels per CSS pixel of everything the browser draws, frames
  // included; 1 leaves the browser's own.
  int displayScale = 1;
  // Pages get top-level windows of their own on the X11 display (no effect
  // with the headless shell, which has none).
  bool windowed = false;
};

// Whether the executable is the headless shell, which draws only off screen.
bool IsHeadlessShell(const std::string& executable);

// The switches the browser gets, in order: a closed network must hear nothing
// from it; `--headless` is added unless the executable is the headless shell
// or the browser is to draw into windows of its own.
std::vector<std::string> BrowserCommandLine(const LaunchOptions& options);

class BrowserProcess {
 public:
  // Starts the browser; null with `error` set when it cannot be started. The
  // child is killed when the launching thread ends.
  static std::unique_ptr<BrowserProcess> Launch(const LaunchOptions& options, std::string* error);
  ~BrowserProcess();  // Terminate()

  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The pipe ends, for the connection to take over: the parent reads the
  // browser's output (its fd 4) and writes its input (its fd 3). Each is
  // handed out once; -1 afterwards.
  int TakeReadFd();
  int TakeWriteFd();
  // A descriptor that becomes readable when the process ends (a pidfd), for
  // the connection to notice a browser whose pipe a helper still holds; -1
  // when the system has none.
  int TakeExitFd();

  bool IsAlive();
  // The raw wait status (W* macros) once the process has ended; it stays
  // unreaped until Terminate.
  std::optional<int> ExitStatus();
  // Waits up to `timeout` for the process to end by itself.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // SIGTERM to the browser, then SIGKILL to its group, whatever is left after
  // `grace`; always reaps, then empties the browser's temporary folder and
  // lets go of the user-data folder's lock. Closing the browser politely (Browser.close) first
  // is the connection's job.
  void Terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  BrowserProcess(pid_t pid, int readFd, int writeFd, int exitFd, int lockFd, std::string tempFolder)
      : pid_(pid), readFd_(readFd), writeFd_(writeFd), exitFd_(exitFd), lockFd_(lockFd),
        tempFolder_(std::move(tempFolder)) {}

  std::mutex mutex_;  // guards the reaping
  pid_t pid_;
  int readFd_;
  int writeFd_;
  int exitFd_;
  int lockFd_;              // the user-data folder's browser lock
  std::string tempFolder_;  // the browser's TMPDIR
  std::optional<int> status_;
  bool reaped_ = false;
};

}  // namespace engine::devtools
