/*
 * Checks how a browser executable is found and how its version is read, partly against the
 * installed browser and partly against small scripts written into temporary folders. The search is
 * tried with no folder given, with a given folder or file, and under a changed PATH. The version
 * is tried as plain text parsing and by running a program under a time limit. PATH belongs to the
 * whole process, so the test that changes it puts it back for the tests after it.
 */
#include "engine/devtools/browser_locator.h"

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "devtools_test_support.h"

namespace engine::devtools::test {
namespace {

TEST(BrowserLocator, FindsTheInstalledBrowserAndItsVersion) {
  auto executable = FindBrowserExecutable();
  ASSERT_TRUE(executable.has_value());
  EXPECT_NE(executable->find("chromium-headless-shell"), std::string::npos) << *executable;

  auto version = BrowserVersion(*executable);
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << *version;
}

TEST(BrowserLocator, ParsesVersionLines) {
  struct Case {
    const char* output;
    std::optional<std::string> version;
  };
  // A dot with no digits after it is dropped, so "99.0." gives "99.0", and the lone 3 in
  // "libfoo.so.3" does not count as a version.
  const Case cases[] = {
      {"Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)\n", "156.0.8078.149"},
      {"HeadlessChrome 156.0.8078.149\n", "156.0.8078.149"},
      {"Google Chrome 120.0.6099.71 \n", "120.0.6099.71"},
      {"Chromium 99.0.\n", "99.0"},
      {"Chromium\n", std::nullopt},
      {"error while loading shared libraries: libfoo.so.3\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBrowserVersion(c.output), c.version) << c.output;
}

TEST(BrowserLocator, LooksOnlyInAGivenFolder) {
  TempFolder both, onlyFull, empty, notExecutable;
  WriteScript(both / "chromium-headless-shell", "exit 0");
  WriteScript(both / "chromium", "exit 0");
  WriteScript(onlyFull / "chromium", "exit 0");
  WriteScript(notExecutable / "chromium-headless-shell", "exit 0", false);

  struct Case {
    std::string given;
    std::optional<std::string> found;
  };
  // With both programs present the headless shell wins over the full browser. A path that names
  // the program file itself is accepted as well as its folder.
  const Case cases[] = {
      {both.path(), both / "chromium-headless-shell"},
      {onlyFull.path(), onlyFull / "chromium"},
      {onlyFull / "chromium", onlyFull / "chromium"},
      {empty.path(), std::nullopt},
      {notExecutable.path(), std::nullopt},
      {empty / "missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindBrowserExecutable(c.given), c.found) << c.given;
}

TEST(BrowserLocator, SearchesPathFirstButSkipsWrapperScripts) {
  auto installed = FindBrowserExecutable();
  ASSERT_TRUE(installed.has_value());
  TempFolder program, wrapper;
  std::filesystem::copy_file("/bin/true", program / "chromium-headless-shell");
  WriteScript(wrapper / "chromium-headless-shell", "exec /bin/true \"$@\"");

  struct Case {
    std::string path;
    std::string found;
  };
  const Case cases[] = {
      {program.path(), program / "chromium-headless-shell"},
      {wrapper.path(), *installed},  // the installed program beats a script
  };
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(FindBrowserExecutable(), c.found) << c.path;
  }
  setenv("PATH", saved.c_str(), 1);
}

TEST(BrowserLocator, VersionProbeAnswersOrFailsInBoundedTime) {
  TempFolder folder;
  struct Case {
    std::string executable;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {WriteScript(folder / "headless", "echo 'HeadlessChrome 1.2.3.4'"), "1.2.3.4"},
      {WriteScript(folder / "hangs", "echo 'Chromium'; exec sleep 30"), std::nullopt},
      {WriteScript(folder / "silent", "exit 0"), std::nullopt},
      {WriteScript(folder / "fails", "echo 'Chromium 1.2' >&2; exit 1"), std::nullopt},
      {folder / "missing", std::nullopt},
  };
  // The "hangs" script would sleep for 30 seconds, so an answer within 3 seconds shows that the
  // 500 ms limit ended the probe, not the script.
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BrowserVersion(c.executable, 500ms), c.version) << c.executable;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.executable;
  }
}

}  // namespace
}  // namespace engine::devtools::test
