#pragma once
// A printing service of the test's own: cupsd with its configuration, spool
// and socket in a temporary folder, and a queue "pdf" (the default) whose
// printer writes each job's document to a file. Another queue, "stopped",
// takes jobs but prints none. Clients reach it with CUPS_SERVER set to
// socket(). Stopped and its folder removed when the object goes.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace test_support {

class PrivateCups {
 public:
  static constexpr const char* kCupsd = "/usr/sbin/cupsd";
  static bool Installed() { return access(kCupsd, X_OK) == 0; }

  PrivateCups() = default;
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;
  ~PrivateCups() { Stop(); }

  // True once the service answers on its socket.
  bool Start() {
    if (folder_.path().empty() || !Installed()) return false;
    namespace fs = std::filesystem;
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "tmp", "out", "bin/backend"}) {
      fs::create_directories(folder_ / sub);
    }
    // The service's own helpers, and a backend of ours: a file device with
    // no filters would print nothing.
    fs::create_symlink("/usr/lib/cups/daemon", folder_ / "bin/daemon");
    const std::string backend = folder_ / "bin/backend/vuvfile";
    std::ofstream(backend) << "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'direct vuvfile \"Unknown\" \"File\"'; exit 0; fi\n"
                              "out=\"${DEVICE_URI#vuvfile:}\"\n"
                              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi"
                              " && mv \"$out.part\" \"$out\"\n";
    // Owner-only: run as the service's own user, who may write the output.
    chmod(backend.c_str(), 0700);
    std::ofstream(folder_ / "conf/cupsd.conf") << "Listen " << socket()
                                               << "\n"
                                                  "LogLevel warn\nBrowsing No\nWebInterface No\n"
                                                  "DefaultAuthType None\n"
                                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(folder_ / "conf/cups-files.conf")
        << "ServerRoot " << (folder_ / "conf") << "\nServerBin " << (folder_ / "bin") << "\nRequestRoot "
        << (folder_ / "spool") << "\nCacheDir " << (folder_ / "cache") << "\nStateDir " << (folder_ / "state")
        << "\nTempDir " << (folder_ / "tmp") << "\nErrorLog " << (folder_ / "log/error_log") << "\nAccessLog "
        << (folder_ / "log/access_log") << "\nPageLog " << (folder_ / "log/page_log") << "\nSystemGroup root\n";
    std::ofstream(folder_ / "conf/printers.conf")
        << "<DefaultPrinter pdf>\nInfo PDF to a file\nDeviceURI vuvfile:" << output()
        << "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"
           "<Printer stopped>\nDeviceURI vuvfile:"
        << (folder_ / "out/stopped.pdf") << "\nState Stopped\nAccepting Yes\nShared No\n</Printer>\n";
    // Made before the fork: the child of a threaded process only execs.
    const std::string conf = folder_ / "conf/cupsd.conf";
    const std::string files = folder_ / "conf/cups-files.conf";
    pid_ = fork();
    if (pid_ == 0) {
      execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Answers()) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  std::string socket() const { return folder_ / "cups.sock"; }
  // Where the "pdf" queue's printer puts the last job's document.
  std::string output() const { return folder_ / "out/job.pdf"; }
  std::string errorLog() const {
    std::ifstream log(folder_ / "log/error_log");
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }

 private:
  bool Answers() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  TempFolder folder_{"vuv-cups-"};
  pid_t pid_ = -1;
};

}  // namespace test_support
