// The program as a user runs it, headless: its start page, --url and
// --until-loaded.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/local_site/local_site.h"

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// Runs the program with the arguments and a bound on its time.
ProgramRun RunProgram(const std::string& arguments) {
  ProgramRun run;
  const std::string command = "timeout 120 " + std::string(VUV_PROGRAM_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Program, ShowsTheGivenPageAndReportsIt) {
  test_support::LocalSite site;
  site.Page("/page.html", "<title>Local page</title><p>hello</p>");
  // The fragment is part of the address the program was given and reports.
  for (const std::string& address : {site.Url("/page.html"), site.Url("/page.html#section")}) {
    const ProgramRun run = RunProgram("--url '" + address + "' --until-loaded");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, address + " success=true status=0 title=Local page\n");
  }
}

// Without --url it shows the start page that ships with it, from its own
// folder: no network needed.
TEST(Program, ShowsItsOwnStartPageWithoutAnAddress) {
  struct Case {
    const char* arguments;
    const char* expected;
  } cases[] = {
      {"--until-loaded",
       "https://vuv-browser.invalid/index.html success=true status=0 title=VuvWebBrowser start page\n"},
      {"--url https://vuv-browser.invalid/about.html --until-loaded",
       "https://vuv-browser.invalid/about.html success=true status=0 title=About the start page\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, c.expected);
  }
}

TEST(Program, ReportsAnAddressItCannotReach) {
  const std::string refused = test_support::RefusedUrl();
  const ProgramRun run = RunProgram("--url " + refused + " --until-loaded");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(run.out.rfind(refused + " success=false status=12 ", 0), 0u) << run.out;
}

TEST(Program, RefusesAddressesItWillNotShow) {
  for (const char* bad : {"ftp://example.com/", "example.com", "javascript:alert(1)", "file:relative"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunProgram(std::string("--url '") + bad + "' --until-loaded").exitCode, 2);
  }
  // Far longer than any real address: refused, not a crash.
  EXPECT_EQ(RunProgram("--url http://example.com/" + std::string(40000, 'a') + " --until-loaded").exitCode, 2);
  EXPECT_EQ(RunProgram("--url").exitCode, 2);
  EXPECT_EQ(RunProgram("--bogus").exitCode, 2);
}

}  // namespace
