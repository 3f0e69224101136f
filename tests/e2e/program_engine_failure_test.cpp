// The program as a user runs it, headless, when its engine fails: a browser
// that cannot start, a browser killed under it, and the program stopped
// before its page loaded. Each ends the --until-loaded run at once with its
// line and exit code 1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/local_site/local_site.h"
#include "tests/support/processes.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program with its output collected.
class RunningProgram : public ProgramProcess {
 public:
  explicit RunningProgram(const std::vector<std::string>& arguments,
                          std::vector<std::pair<std::string, std::string>> environment = {})
      : ProgramProcess(VUV_PROGRAM_PATH, arguments, {.set = std::move(environment), .output = ProgramOutput::kCaptured}) {}

  // The browser it started: the child of the program that talks to it over
  // the DevTools pipe.
  pid_t WaitForBrowser(std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      for (const ProcessInfo& p : Processes()) {
        if (p.parent != Pid()) continue;
        const std::string commandLine = ReadProcFile("/proc/" + std::to_string(p.pid) + "/cmdline");
        if (commandLine.find("--remote-debugging-pipe") != std::string::npos) return p.pid;
      }
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }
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
  RunningProgram program({"--url", site.Url(), "--until-loaded"});
  const pid_t browser = program.WaitForBrowser(30s);
  ASSERT_GT(browser, 0) << "no browser started";
  ASSERT_TRUE(site.WaitUntilAsked(30s)) << program.Output();
  ASSERT_EQ(kill(browser, SIGKILL), 0);
  const auto killed = Clock::now();
  EXPECT_EQ(program.WaitForExit(30s), 1) << program.Output();
  EXPECT_LT(Clock::now() - killed, 5s) << "noticed late";
  EXPECT_NE(program.Output().find(site.Url() + " success=false status=0 title= (the browser process ended unexpectedly)"),
            std::string::npos)
      << program.Output();
  EXPECT_NE(program.Output().find("vuv-browser: the browser process ended unexpectedly"), std::string::npos)
      << program.Output();
}

TEST(ProgramEngineFailure, ABrowserThatCannotStartIsReportedAtOnce) {
  TempFolder folder;
  const std::string browser = folder.path() + "/chromium";
  std::ofstream(browser) << "#!/bin/sh\nexit 1\n";
  ASSERT_EQ(chmod(browser.c_str(), 0755), 0);
  const auto started = Clock::now();
  RunningProgram program({"--url", "http://127.0.0.1:9/", "--until-loaded"},
                         {{"VUV_WEBVIEW2_BROWSER_FOLDER", folder.path()}, {"VUV_WEBVIEW2_SILENT_INIT_ERRORS", "1"}});
  EXPECT_EQ(program.WaitForExit(60s), 1) << program.Output();
  EXPECT_LT(Clock::now() - started, 20s) << "reported late";
  EXPECT_NE(program.Output().find("success=false status=0 title= (the browser could not be started"),
            std::string::npos)
      << program.Output();
}

// However the run is stopped before its page loaded, it prints its line.
TEST(ProgramEngineFailure, AStoppedRunStillPrintsItsLine) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    StalledSite site;
    RunningProgram program({"--url", site.Url(), "--until-loaded"});
    ASSERT_GT(program.WaitForBrowser(30s), 0);
    ASSERT_TRUE(site.WaitUntilAsked(30s)) << program.Output();
    ASSERT_EQ(kill(program.Pid(), sig), 0);
    EXPECT_EQ(program.WaitForExit(20s), 1) << program.Output();
    EXPECT_NE(program.Output().find(site.Url() + " success=false status=0 title= (ended before the page loaded)"),
              std::string::npos)
        << program.Output();
  }
}

}  // namespace
