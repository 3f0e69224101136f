#include "engine/devtools/browser_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/devtools/child_process.h"
#include "engine/devtools/undocked_devtools.h"
#include "engine/public/user_data_folder.h"
#include "runtime/system/files.h"
#include "runtime/system/private_folder.h"

namespace engine::devtools {

namespace {

// Fixed by --remote-debugging-pipe.
constexpr int kBrowserInputFd = 3;
constexpr int kBrowserOutputFd = 4;

// The browser's own temporary files (its org.chromium.Chromium.* folders)
// go here, inside the profile, so that nothing of a run stays in the
// system's temporary folder and they go with the profile.
constexpr char kBrowserTempFolder[] = "BrowserTemp";

// Opens the profile folder, refusing one that anyone else could reach into,
// and claims it for one browser: the lock is held until every process of
// that browser has ended. -1 with `error` set.
int ClaimUserDataFolder(const std::string& path, std::string* error) {
  const int folder = runtime::OpenPrivateFolder(runtime::FromUtf8(path), error);
  if (folder < 0) return -1;
  const int lock = runtime::TryLockFile(folder, kUserDataFolderBrowserLock);
  const int lockError = errno;
  if (lock < 0) {
    *error = lockError == EWOULDBLOCK ? "the user data folder " + path + " is in use by another browser"
                                      : "cannot lock the user data folder " + path + ": " + std::strerror(lockError);
  }
  close(folder);
  return lock;
}

// Browsers still running as the program ends: engine objects nobody let go
// of keep them, and they would outlive the program's last look at their
// profiles. Ended at exit, after the threads' message queues have gone.
class LiveBrowsers {
 public:
  static LiveBrowsers& Instance() {
    static auto* browsers = new LiveBrowsers;  // the owner threads may outlive static destruction
    static EndAtExit ender;
    return *browsers;
  }
  void Add(BrowserProcess* process) {
    std::lock_guard lock(mutex_);
    processes_.insert(process);
  }
  void Remove(BrowserProcess* process) {
    std::lock_guard lock(mutex_);
    processes_.erase(process);
  }

 private:
  struct EndAtExit {
    ~EndAtExit() {
      LiveBrowsers& browsers = Instance();
      std::lock_guard lock(browsers.mutex_);
      for (BrowserProcess* process : browsers.processes_) process->Terminate();
    }
  };
  std::mutex mutex_;
  std::set<BrowserProcess*> processes_;
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool IsHeadlessShell(const std::string& executable) {
  return std::filesystem::path(executable).filename() == "chromium-headless-shell";
}

std::vector<std::string> BrowserCommandLine(const LaunchOptions& options) {
  std::vector<std::string> args{options.executable};
  const bool headlessShell = IsHeadlessShell(options.executable);
  const bool windowed = options.windowed && !headlessShell;
  if (windowed) {
    // Windows come only when a page asks for one, on X11 whatever the
    // session prefers (they are embedded as X windows), and full-screen
    // without the bubble that says how to leave (app mode: kiosk mode would
    // do the same but refuses the developer tools); the profile's passwords
    // stay out of the desktop's keyring, which may prompt.
    args.insert(args.end(), {"--ozone-platform=x11", "--no-startup-window", "--force-app-mode",
                             "--no-default-browser-check", "--password-store=basic"});
  } else if (!headlessShell) {
    args.emplace_back("--headless");
  }
  args.insert(args.end(), {"--remote-debugging-pipe", "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync"});
  args.push_back("--user-data-dir=" + options.userDataFolder);
  if (!options.language.empty()) args.push_back("--lang=" + options.language);
  if (options.displayScale > 1) args.push_back("--force-device-scale-factor=" + std::to_string(options.displayScale));
  if (geteuid() == 0) {
    args.emplace_back("--no-sandbox");  // the sandbox refuses to run as root
    // The browser would say so in a bar across the page it shows.
    if (windowed) args.emplace_back("--test-type");
  }
  args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
  return args;
}

std::unique_ptr<BrowserProcess> BrowserProcess::Launch(const LaunchOptions& options, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (options.executable.empty() || options.userDataFolder.empty()) {
    *error = "no browser executable or user data folder";
    return nullptr;
  }
  const int lockFd = ClaimUserDataFolder(options.userDataFolder, error);
  if (lockFd < 0) return nullptr;
  // Before the browser reads its profile, and while no other browser can.
  // Should it fail the pages still show: only the developer tools would open
  // docked into a page's window.
  if (options.windowed && !IsHeadlessShell(options.executable)) PreferUndockedDevTools(options.userDataFolder, nullptr);
  const std::string tempFolder = options.userDataFolder + "/" + kBrowserTempFolder;
  if (!runtime::MakePrivateFolder(runtime::FromUtf8(tempFolder), error)) {
    close(lockFd);
    return nullptr;
  }

  int toBrowser[2];
  int fromBrowser[2];
  if (pipe2(toBrowser, O_CLOEXEC) != 0) {
    *error = std::string("pipe failed: ") + std::strerror(errno);
    close(lockFd);
    return nullptr;
  }
  if (pipe2(fromBrowser, O_CLOEXEC) != 0) {
    *error = std::string("pipe failed: ") + std::strerror(errno);
    close(toBrowser[0]);
    close(toBrowser[1]);
    close(lockFd);
    return nullptr;
  }
  pid_t pid = SpawnChild(BrowserCommandLine(options),
                         {{toBrowser[0], kBrowserInputFd}, {fromBrowser[1], kBrowserOutputFd}}, error,
                         {"TMPDIR=" + tempFolder});
  // Our copies of the child's ends must go, or we never see end of file.
  close(toBrowser[0]);
  close(fromBrowser[1]);
  if (pid < 0) {
    close(toBrowser[1]);
    close(fromBrowser[0]);
    runtime::DeleteFolderTree(runtime::FromUtf8(tempFolder));
    close(lockFd);
    return nullptr;
  }
  int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::unique_ptr<BrowserProcess> process(
      new BrowserProcess(pid, fromBrowser[0], toBrowser[1], exitFd, lockFd, tempFolder));
  LiveBrowsers::Instance().Add(process.get());
  return process;
}

BrowserProcess::~BrowserProcess() {
  LiveBrowsers::Instance().Remove(this);
  Terminate();
  CloseFd(readFd_);
  CloseFd(writeFd_);
  CloseFd(exitFd_);
  CloseFd(lockFd_);
}

int BrowserProcess::TakeReadFd() {
  std::lock_guard lock(mutex_);
  int fd = readFd_;
  readFd_ = -1;
  return fd;
}

int BrowserProcess::TakeWriteFd() {
  std::lock_guard lock(mutex_);
  int fd = writeFd_;
  writeFd_ = -1;
  return fd;
}

int BrowserProcess::TakeExitFd() {
  std::lock_guard lock(mutex_);
  int fd = exitFd_;
  exitFd_ = -1;
  return fd;
}

bool BrowserProcess::IsAlive() { return !WaitForExit(std::chrono::milliseconds(0)); }

std::optional<int> BrowserProcess::ExitStatus() {
  std::lock_guard lock(mutex_);
  return status_;
}

bool BrowserProcess::WaitForExit(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  // Not reaped here: until Terminate the zombie keeps the group id ours, so
  // the group can still be swept safely.
  if (!status_) status_ = WaitForChildExit(pid_, timeout);
  return status_.has_value();
}

void BrowserProcess::Terminate(std::chrono::milliseconds grace) {
  std::lock_guard lock(mutex_);
  if (reaped_) return;
  if (!status_) {
    // The browser alone: it then ends its helpers in order, and they write
    // out what the profile keeps (cookies, storage). Signalled with it, its
    // network process would end before writing the cookie store.
    kill(pid_, SIGTERM);
    status_ = WaitForChildExit(pid_, grace);
  }
  // Whatever is left of the group (helpers, a wrapper's browser) goes too.
  int killed = KillAndReap(pid_);
  if (!status_) status_ = killed;
  reaped_ = true;
  // Nothing of the browser runs any more: its temporary files go, and the
  // profile is free for its owner to delete.
  runtime::DeleteFolderTree(runtime::FromUtf8(tempFolder_));
  CloseFd(lockFd_);
}

}  // namespace engine::devtools
