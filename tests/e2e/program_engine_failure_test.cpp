// The program as a user runs it, headless, when its engine fails: a browser
// that cannot start, a browser killed under it, and the program stopped
// before its page loaded. Each ends the --until-loaded run at once with its
// line and exit code 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/local_site/local_site.h"
#include "tests/support/processes.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program started with arguments and extra environment, its standard
// output and error read until it ends; killed if it outlives the test.
class ProgramProcess {
 public:
  ProgramProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    // Everything the child needs is made before the fork: the test runs
    // threads (the site), so the child may only call what is safe there.
    std::vector<char*> argv{const_cast<char*>(VUV_PROGRAM_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      execve(VUV_PROGRAM_PATH, argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~ProgramProcess() {
    if (pid_ > 0 && exitCode_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads what it writes until it ends or the time is up; its exit code, or
  // kRunning.
  int WaitForExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (exitCode_ == kRunning && Clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buffer[512];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What it wrote last.
    char buffer[512];
    ssize_t n;
    while (exitCode_ != kRunning && (n = read(out_, buffer, sizeof buffer)) > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return exitCode_;
  }

  // The browser it started: the child of the program that talks to it over
  // the DevTools pipe.
  pid_t WaitForBrowser(std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      for (const ProcessInfo& p : Processes()) {
        if (p.parent != pid_) continue;
        std::ifstream file("/proc/" + std::to_string(p.pid) + "/cmdline");
        const std::string commandLine((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (commandLine.find("--remote-debugging-pipe") != std::string::npos) return p.pid;
      }
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  static constexpr int kRunning = -1000;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exitCode_ = kRunning;
  std::string output_;
};

// A page whose response never comes until the test lets it go, so the
// program is still waiting for its page.
class StalledSite {
 public:
  StalledSite()
      : site_([this](httplib::Server& server) {
          server.Get("/stalled.html", [this](const httplib::Request&, httplib::Response& response) {
            ++asked_;
            for (int i = 0; i < 600 && !released_; ++i) std::this_thread::sleep_for(50ms);
            response.set_content("<title>late</title>", "text/html");
          });
        }) {}
  ~StalledSite() { released_ = true; }
  std::string Url() const { return site_.Url("/stalled.html"); }
  // True once the page was asked for: the engine is up and waiting for it.
  bool WaitUntilAsked(std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    while (asked_ == 0 && Clock::now() < end) std::this_thread::sleep_for(20ms);
    return asked_ > 0;
  }

 private:
  std::atomic<bool> released_{false};
  std::atomic<int> asked_{0};
  test_support::LocalSite site_;
};

TEST(ProgramEngineFailure, ABrowserKilledUnderTheProgramEndsItsRunAtOnce) {
  StalledSite site;
  ProgramProcess program({"--url", site.Url(), "--until-loaded"});
  const pid_t browser = program.WaitForBrowser(30s);
  ASSERT_GT(browser, 0) << "no browser started";
  ASSERT_TRUE(site.WaitUntilAsked(30s)) << program.output();
  ASSERT_EQ(kill(browser, SIGKILL), 0);
  const auto killed = Clock::now();
  EXPECT_EQ(program.WaitForExit(30s), 1) << program.output();
  EXPECT_LT(Clock::now() - killed, 5s) << "noticed late";
  EXPECT_NE(program.output().find(site.Url() + " success=false status=0 title= (the browser process ended unexpectedly)"),
            std::string::npos)
      << program.output();
  EXPECT_NE(program.output().find("vuv-browser: the browser process ended unexpectedly"), std::string::npos)
      << program.output();
}

TEST(ProgramEngineFailure, ABrowserThatCannotStartIsReportedAtOnce) {
  TempFolder folder;
  const std::string browser = folder.path() + "/chromium";
  std::ofstream(browser) << "#!/bin/sh\nexit 1\n";
  ASSERT_EQ(chmod(browser.c_str(), 0755), 0);
  const auto started = Clock::now();
  ProgramProcess program({"--url", "http://127.0.0.1:9/", "--until-loaded"},
                         {"VUV_WEBVIEW2_BROWSER_FOLDER=" + folder.path(), "VUV_WEBVIEW2_SILENT_INIT_ERRORS=1"});
  EXPECT_EQ(program.WaitForExit(60s), 1) << program.output();
  EXPECT_LT(Clock::now() - started, 20s) << "reported late";
  EXPECT_NE(program.output().find("success=false status=0 title= (the browser could not be started"),
            std::string::npos)
      << program.output();
}

// However the run is stopped before its page loaded, it prints its line.
TEST(ProgramEngineFailure, AStoppedRunStillPrintsItsLine) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    StalledSite site;
    ProgramProcess program({"--url", site.Url(), "--until-loaded"});
    ASSERT_GT(program.WaitForBrowser(30s), 0);
    ASSERT_TRUE(site.WaitUntilAsked(30s)) << program.output();
    ASSERT_EQ(kill(program.pid(), sig), 0);
    EXPECT_EQ(program.WaitForExit(20s), 1) << program.output();
    EXPECT_NE(program.output().find(site.Url() + " success=false status=0 title= (ended before the page loaded)"),
              std::string::npos)
        << program.output();
  }
}

}  // namespace
