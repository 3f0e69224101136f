/*
 * Runs PreferUndockedDevTools against throwaway profile folders and reads back
 * Default/Preferences. The cases cover a file that is missing, mergeable or no JSON object, and a
 * profile that cannot be written. Each case gets a fresh folder, so no result depends on an
 * earlier one.
 */
#include "engine/devtools/undocked_devtools.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace engine::devtools::test {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders first, since an ofstream makes the file but not its directories.
void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PreferUndockedDevTools, SetsTheDockStateAndKeepsTheRestOfTheProfilesPreferences) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
  };
  const Case cases[] = {
      {"no file", nullptr},
      {"other preferences", R"({"profile":{"name":"Person"},"devtools":{"preferences":{"panel-selectedTab":"\"console\""}}})"},
      {"docked before", R"({"devtools":{"preferences":{"currentDockState":"\"right\""}}})"},
      {"devtools not an object", R"({"devtools":7,"profile":{"name":"Person"}})"},
  };
  for (const Case& c : cases) {
    TempFolder profile;
    const std::string path = profile / "Default/Preferences";
    if (c.before) Write(path, c.before);
    std::string error;
    ASSERT_TRUE(PreferUndockedDevTools(profile.path(), &error)) << c.name << ": " << error;
    // Parsing without exceptions turns bad output into a discarded value, which the is_object
    // check reports under the case's name.
    const nlohmann::json after = nlohmann::json::parse(Read(path), nullptr, false);
    ASSERT_TRUE(after.is_object()) << c.name;
    // The stored value is itself JSON text, so the quotes belong to the string.
    EXPECT_EQ(after["devtools"]["preferences"]["currentDockState"], "\"undocked\"") << c.name;
    if (c.before) {
      nlohmann::json expected = nlohmann::json::parse(c.before);
      // Covers both a missing key, which operator[] has just added as null, and a value of another
      // type: 7 becomes {} before the dock state goes in, while "profile" stays.
      if (!expected["devtools"].is_object()) expected["devtools"] = nlohmann::json::object();
      expected["devtools"]["preferences"]["currentDockState"] = "\"undocked\"";
      EXPECT_EQ(after, expected) << c.name;
    }
    // Only the profile's own user reads it; nothing is left beside it.
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masks the group and other bits: 0600 gives 0, 0644 would give 044.
    EXPECT_EQ(info.st_mode & 077, 0u) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile / "Default"),
                            std::filesystem::directory_iterator()),
              1)
        << c.name;
  }
}

TEST(PreferUndockedDevTools, LeavesAFileThatIsNoJsonObjectAsItIs) {
  // The empty text is an existing file of zero bytes, unlike the null case above, where no file
  // exists.
  for (const char* text : {"not json {", "[1,2]", ""}) {
    TempFolder profile;
    const std::string path = profile / "Default/Preferences";
    Write(path, text);
    // Leaving the file alone counts as success, and the error pointer may be null.
    EXPECT_TRUE(PreferUndockedDevTools(profile.path(), nullptr)) << text;
    EXPECT_EQ(Read(path), text);
  }
}

TEST(PreferUndockedDevTools, SaysWhyWhenTheProfileCannotBeWritten) {
  TempFolder parent;
  // A file where the profile's folder should be.
  Write(parent / "profile/Default", "");
  std::string error;
  EXPECT_FALSE(PreferUndockedDevTools(parent / "profile", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine::devtools::test
