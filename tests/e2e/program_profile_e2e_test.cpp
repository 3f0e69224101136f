// The program's browser profile as a user finds it after runs: two at once
// both work, and however a run ends (closed, failed, signalled, killed and
// run again), nothing of it stays in the temporary folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "edge/host/profile_claims.h"
#include "engine/public/user_data_folder.h"
#include "runtime/system/private_folder.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/processes.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The temporary folders of the runs: TMPDIR (where the program keeps its
// profile, being private) and XDG_RUNTIME_DIR, both of the test's own.
struct Scratch {
  TempFolder temp{"vuv-profile-tmp-"};
  TempFolder runtimeDir{"vuv-profile-run-"};

  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const TempFolder* folder : {&temp, &runtimeDir}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder->path())) left.push_back(entry.path().string());
    }
    return left;
  }
  std::string Profile(const std::string& name = "EdgeCache") const { return temp / ("vuv-browser/" + name); }
};

// The program started the way a user starts it, headless, with the
// scratch folders as its temporary folders.
class ProgramRun : public ProgramProcess {
 public:
  ProgramRun(const Scratch& scratch, const std::vector<std::string>& arguments)
      : ProgramProcess(VUV_PROGRAM_PATH, arguments,
                       {.set = {{"TMPDIR", scratch.temp.path()}, {"XDG_RUNTIME_DIR", scratch.runtimeDir.path()}},
                        .unset = {"DISPLAY", "WAYLAND_DISPLAY"},
                        .output = ProgramOutput::kDiscarded}) {}
};

bool WaitFor(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// A profile in use: a program claims it and its browser runs in it.
bool InUse(const std::string& profile) {
  const String folder = runtime::FromUtf8(profile);
  return runtime::IsFileLocked(folder, kProfileClaimFile) && runtime::IsFileLocked(folder, kUserDataFolderBrowserLock);
}

// Whether a process still runs with a file of `folder` on its command line
// (the browser and its helpers name their profile there).
bool ProcessesUse(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = ReadProcFile(entry.path() / "cmdline");
    if (line.find(folder) != std::string::npos) return true;
  }
  return false;
}


TEST(ProgramProfile, NothingIsLeftBehindHowEverARunEnds) {
  test_support::LocalSite site;
  site.Page("/page.html", "<title>Page</title><p>hello</p>");
  // The moments a signal comes: as the program claims its profile (its
  // browser is about to start), a fixed time into the start, and with the
  // page shown.
  const auto claimed = [](const Scratch& scratch) {
    return WaitFor([&] { return runtime::IsFileLocked(runtime::FromUtf8(scratch.Profile()), kProfileClaimFile); },
                   seconds(30));
  };
  const auto after = [](milliseconds moment) {
    return [moment](const Scratch&) {
      std::this_thread::sleep_for(moment);  // a moment of the run, not a wait for an event
      return true;
    };
  };
  const auto pageShown = [](const Scratch& scratch) {
    return WaitFor([&] { return fs::exists(scratch.Profile() + "/Default/Local Storage"); }, seconds(30));
  };
  struct Ending {
    const char* name;
    std::vector<std::string> arguments;
    int signal;  // 0: the program ends by itself
    std::function<bool(const Scratch&)> moment;
    int exitCode;
  };
  const std::string page = site.Url("/page.html");
  const Ending endings[] = {
      {"closed once loaded", {"--url", page, "--until-loaded"}, 0, {}, 0},
      {"a failed load", {"--url", test_support::RefusedUrl(), "--until-loaded"}, 0, {}, 1},
      {"SIGTERM as the profile is claimed", {"--url", page}, SIGTERM, claimed, 0},
      {"SIGINT 400 ms into the start", {"--url", page}, SIGINT, after(milliseconds(400)), 0},
      {"SIGTERM with the page shown", {"--url", page}, SIGTERM, pageShown, 0},
      {"SIGINT with the page shown", {"--url", page}, SIGINT, pageShown, 0},
      {"SIGHUP with the page shown", {"--url", page}, SIGHUP, pageShown, 0},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    Scratch scratch;
    ASSERT_FALSE(scratch.temp.path().empty() || scratch.runtimeDir.path().empty());
    ProgramRun run(scratch, ending.arguments);
    if (ending.signal) {
      ASSERT_TRUE(ending.moment(scratch)) << "the moment never came";
      run.Signal(ending.signal);
    }
    const std::optional<int> status = run.Wait(seconds(60));
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ending.exitCode) << *status;
    EXPECT_FALSE(ProcessesUse(scratch.temp.path())) << "a browser process of the run is still there";
    EXPECT_EQ(scratch.Left(), std::vector<std::string>{});
  }
}

TEST(ProgramProfile, TwoRunsAtOnceBothShowTheirPageAndKeepToTheirOwnProfile) {
  test_support::LocalSite site;
  site.Page("/page.html", "<title>Page</title><p>hello</p>");
  Scratch scratch;
  ProgramRun first(scratch, {"--url", site.Url("/page.html")});
  ASSERT_TRUE(WaitFor([&] { return InUse(scratch.Profile()); }, seconds(30))) << "the first run's browser";

  ProgramRun second(scratch, {"--url", site.Url("/page.html"), "--until-loaded"});
  EXPECT_EQ(second.WaitForExit(seconds(60)), 0) << "the second run did not load its page";
  EXPECT_TRUE(InUse(scratch.Profile())) << "the second run took the first one's profile";
  EXPECT_FALSE(fs::exists(scratch.Profile("EdgeCache.2"))) << "the second run's profile stayed";

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(seconds(60)), 0);
  EXPECT_EQ(scratch.Left(), std::vector<std::string>{});
}

TEST(ProgramProfile, AfterAKilledRunTheNextOneCleansUp) {
  test_support::LocalSite site;
  site.Page("/page.html", "<title>Page</title><p>hello</p>");
  Scratch scratch;
  {
    ProgramRun killed(scratch, {"--url", site.Url("/page.html")});
    ASSERT_TRUE(WaitFor([&] { return InUse(scratch.Profile()); }, seconds(30)));
    killed.Signal(SIGKILL);
    ASSERT_TRUE(killed.Wait(seconds(10)));
    ASSERT_TRUE(WaitFor([&] { return !ProcessesUse(scratch.temp.path()); }, seconds(10))) << "its browser outlived it";
  }
  ASSERT_TRUE(fs::exists(scratch.Profile())) << "nothing was left to clean";

  ProgramRun next(scratch, {"--url", site.Url("/page.html"), "--until-loaded"});
  EXPECT_EQ(next.WaitForExit(seconds(60)), 0);
  EXPECT_EQ(scratch.Left(), std::vector<std::string>{});
}

}  // namespace
