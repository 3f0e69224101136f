/*
 * Checks how a browser process is set up, started and ended. The command-line tests only build an
 * argument list from launch options and start nothing. The fixture tests begin with a real browser
 * that SetUp has already launched and connected, so their bodies talk to it over DevTools and then
 * end it. The remaining tests call Launch themselves with prepared folders, scripts or paths: an
 * unusable profile gives null and an error text, while an executable that cannot run still gives a
 * process, whose exit status tells of the failure.
 */
#include "engine/devtools/browser_process.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "engine/public/user_data_folder.h"
#include "runtime/system/private_folder.h"
#include "tests/support/temp_folder.h"

namespace engine::devtools::test {
namespace {

// Compares whole arguments, so a switch with a value must be given with it: "--lang" does not
// match "--lang=de-DE".
bool Has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

// Reaped means waitpid no longer knows the child: no zombie is left.
bool Reaped(pid_t pid) {
  int status = 0;
  // With WNOHANG a child still running gives 0 and a zombie gives its pid, so both count as not
  // reaped. errno is read only after the -1 that sets it.
  return waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(BrowserCommandLine, KeepsTheBrowserQuietAndHeadlessUnlessItDrawsIntoWindows) {
  struct Case {
    std::string executable;
    bool windowed;
    bool addsHeadless;
    bool drawsIntoWindows;  // X11 windows, none at start
  };
  // The last two columns follow from the first two: only the full browser gets --headless, and
  // only when not windowed; only the full browser draws into windows, and only when windowed. The
  // headless shell gets neither, whatever windowed says.
  const Case cases[] = {{"/usr/bin/chromium-headless-shell", false, false, false},
                        {"/usr/bin/chromium", false, true, false},
                        {"/usr/lib/chromium/chromium", true, false, true},
                        // The headless shell has no windows to draw into.
                        {"/usr/bin/chromium-headless-shell", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable + (c.windowed ? " windowed" : ""));
    LaunchOptions options{c.executable, "/tmp/profile", {"--window-size=800,600", "--mute-audio"}, "de-DE"};
    options.windowed = c.windowed;
    std::vector<std::string> args = BrowserCommandLine(options);
    // App mode, not kiosk mode: kiosk mode refuses the developer tools.
    EXPECT_FALSE(Has(args, "--kiosk"));
    for (const char* windowSwitch :
         {"--ozone-platform=x11", "--no-startup-window", "--force-app-mode", "--password-store=basic"}) {
      // Comparing with the expected flag checks both directions: the four switches must be there
      // for the windowed full browser and absent in the other three cases.
      EXPECT_EQ(Has(args, windowSwitch), c.drawsIntoWindows) << windowSwitch;
    }
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), c.executable);
    for (const char* required : {"--remote-debugging-pipe", "--no-first-run", "--disable-background-networking",
                                 "--disable-component-update", "--disable-sync", "--user-data-dir=/tmp/profile",
                                 "--lang=de-DE"}) {
      EXPECT_TRUE(Has(args, required)) << required;
    }
    EXPECT_EQ(Has(args, "--headless"), c.addsHeadless) << c.executable;
    // Chromium refuses to run as root with its sandbox on, so the expected value depends on the
    // user running the tests.
    EXPECT_EQ(Has(args, "--no-sandbox"), geteuid() == 0);
    // Extra arguments come last, in order, so they can override ours.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--window-size=800,600");
    EXPECT_EQ(args.back(), "--mute-audio");
    // No page address is on the command line; pages are opened later over the DevTools connection.
    EXPECT_FALSE(std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("http"); }));
  }
}

TEST(BrowserCommandLine, DrawsAtTheDisplaysScale) {
  struct Case {
    int scale;
    const char* switchGiven;  // null: none
  };
  // Scales 0 and 1 both mean no switch; 2 gives exactly "--force-device-scale-factor=2".
  for (const Case& c : {Case{1, nullptr}, Case{0, nullptr}, Case{2, "--force-device-scale-factor=2"},
                        Case{3, "--force-device-scale-factor=3"}}) {
    LaunchOptions options{"/usr/bin/chromium", "/tmp/profile", {}, ""};
    options.displayScale = c.scale;
    const std::vector<std::string> args = BrowserCommandLine(options);
    const auto scaleSwitches = std::count_if(args.begin(), args.end(), [](const std::string& a) {
      return a.starts_with("--force-device-scale-factor");
    });
    // Counts by prefix, so a repeated switch or one with another value fails here, which looking
    // for the exact switch alone would miss.
    EXPECT_EQ(scaleSwitches, c.switchGiven ? 1 : 0) << c.scale;
    if (c.switchGiven) {
      EXPECT_TRUE(Has(args, c.switchGiven));
    }
  }
}

using BrowserProcessTest = BrowserFixture;

TEST_F(BrowserProcessTest, CreatesAPrivateProfileFolder) {
  struct stat info {};
  ASSERT_EQ(stat(options_.userDataFolder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits of st_mode, leaving the permissions: full access for the
  // owner, none for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The profile belongs to one browser from its launch until its last process
// has ended; its temporary files live in the profile and go with it.
TEST_F(BrowserProcessTest, HoldsItsProfileUntilEveryProcessHasEnded) {
  const String profile = runtime::FromUtf8(options_.userDataFolder);
  const std::string temp = options_.userDataFolder + "/BrowserTemp";
  auto version = Call("Browser.getVersion");
  ASSERT_TRUE(version && version->ok());  // running, so past its exec
  EXPECT_TRUE(runtime::IsFileLocked(profile, kUserDataFolderBrowserLock));
  std::ifstream environment("/proc/" + std::to_string(process_->Pid()) + "/environ");
  const std::string entries((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
  // Entries in environ end with a NUL. Including it in the search pins the end of the value, so a
  // longer path that merely starts with this one does not match.
  EXPECT_NE(entries.find(std::string("TMPDIR=") + temp + '\0'), std::string::npos);

  std::string error;
  // Same options as the running browser, so the profile held by process_ is the reason for the
  // refusal.
  EXPECT_EQ(BrowserProcess::Launch(options_, &error), nullptr) << "a second browser in a profile in use";
  EXPECT_NE(error.find("in use by another browser"), std::string::npos) << error;

  // A leftover file makes the temporary folder non-empty, so removing it has to include its
  // contents.
  std::ofstream(temp + "/org.chromium.Chromium.left") << "x";
  process_->Terminate();
  // Checked without pumping or waiting: the lock must be free and the folder gone by the time
  // Terminate returns.
  EXPECT_FALSE(runtime::IsFileLocked(profile, kUserDataFolderBrowserLock));
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(BrowserProcessLaunch, RefusesAProfileOthersCouldReachInto) {
  const auto executable = FindBrowserExecutable();
  ASSERT_TRUE(executable.has_value()) << "no browser installed";
  TempFolder folder;
  std::filesystem::create_directories(folder / "target");
  std::filesystem::create_directory_symlink(folder / "target", folder / "link");
  std::filesystem::create_directories(folder / "open");
  // Set explicitly after creation, since the umask would otherwise narrow the mode.
  std::filesystem::permissions(folder / "open", std::filesystem::perms::all);
  for (const char* name : {"link", "open"}) {
    SCOPED_TRACE(name);
    LaunchOptions options;
    options.executable = *executable;
    options.userDataFolder = folder / name;
    std::string error;
    EXPECT_EQ(BrowserProcess::Launch(options, &error), nullptr);
    EXPECT_NE(error.find(options.userDataFolder), std::string::npos) << error;
  }
  // Refusing is not enough: nothing may have been written through the link or into the open folder
  // before the launch failed.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "target"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "open"));
}

TEST_F(BrowserProcessTest, TerminateStopsAndReapsTheBrowser) {
  auto version = Call("Browser.getVersion");
  ASSERT_TRUE(version && version->ok());  // up and answering
  // Kept now because the check for a zombie needs the number after the process has ended.
  pid_t pid = process_->Pid();
  EXPECT_TRUE(process_->IsAlive());

  process_->Terminate();

  EXPECT_FALSE(process_->IsAlive());
  EXPECT_TRUE(process_->ExitStatus().has_value());
  EXPECT_TRUE(Reaped(pid));
  // The disconnect handler runs on this thread, so the count can rise only while messages are
  // pumped.
  EXPECT_TRUE(PumpUntil([this] { return disconnects_ > 0; }));
}

TEST_F(BrowserProcessTest, BrowserCloseEndsTheProcessByItself) {
  auto closed = Call("Browser.close");
  // Any answer will do, even an error; an empty one means the wait ran out.
  ASSERT_TRUE(closed.has_value());
  ASSERT_TRUE(process_->WaitForExit(kBrowserTimeout));
  ASSERT_TRUE(process_->ExitStatus().has_value());
  // A normal exit rather than a death by signal shows that the browser closed on the command, as
  // Terminate has not been called yet.
  EXPECT_TRUE(WIFEXITED(*process_->ExitStatus())) << *process_->ExitStatus();
  EXPECT_TRUE(PumpUntil([this] { return disconnects_ > 0; }));
}

TEST(BrowserProcess, KillsAChildThatIgnoresTerminate) {
  TempFolder folder;
  // Ignores SIGTERM and blocks reading the pipe, which we never write to.
  std::string script = WriteScript(folder / "stubborn", "trap '' TERM\nread line <&3");
  std::string error;
  auto process = BrowserProcess::Launch({script, folder / "profile", {}, {}}, &error);
  ASSERT_TRUE(process) << error;
  pid_t pid = process->Pid();
  // The wait also gives the shell time to set its trap; a SIGTERM arriving earlier would end it
  // and the SIGKILL expected below would not be seen.
  EXPECT_FALSE(process->WaitForExit(300ms));  // still there: the pipe keeps it waiting

  auto start = std::chrono::steady_clock::now();
  process->Terminate(300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  ASSERT_TRUE(process->ExitStatus().has_value());
  EXPECT_TRUE(WIFSIGNALED(*process->ExitStatus()));
  // SIGKILL as the cause of death shows that the polite signal was ignored and the forced one was
  // needed.
  EXPECT_EQ(WTERMSIG(*process->ExitStatus()), SIGKILL);
  EXPECT_TRUE(Reaped(pid));
}

TEST(BrowserProcess, ReportsAMissingExecutableAsAnExit) {
  TempFolder folder;
  std::string error;
  auto process = BrowserProcess::Launch({folder / "missing", folder / "profile", {}, {}}, &error);
  ASSERT_TRUE(process) << error;  // exec fails in the child
  ASSERT_TRUE(process->WaitForExit(kBrowserTimeout));
  EXPECT_TRUE(WIFEXITED(*process->ExitStatus()));
  // 127 is the shell's customary status for a command that was not found.
  EXPECT_EQ(WEXITSTATUS(*process->ExitStatus()), 127);
}

TEST(BrowserProcess, RefusesAProfilePathThatIsAFile) {
  TempFolder folder;
  std::string file = WriteScript(folder / "file", "exit 0");
  std::string error;
  // The profile path is refused by Launch itself, unlike a missing executable, which shows only as
  // an exit afterwards.
  EXPECT_FALSE(BrowserProcess::Launch({"/bin/true", file, {}, {}}, &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine::devtools::test
