/*
 * Checks folder creation, opening and locking on the real file system, in a temporary directory
 * made anew for each test. The first test looks at the modes of what MakePrivateFolder makes or
 * tightens. The second runs a table of paths through OpenPrivateFolder and expects -1, a reason
 * naming the path, and no trace left behind. The third passes the descriptor from
 * OpenPrivateFolder to TryLockFile and compares its answers with those of IsFileLocked, in this
 * process and in a forked child.
 */
#include "runtime/system/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's, so it needs a buffer of its own that can
    // be changed; root_ is taken from the string only afterwards.
    std::string pattern = (fs::temp_directory_path() / "vuv-private-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // With an error_code, remove_all reports failure instead of throwing, so a leftover that
    // cannot be removed does not fail a test that has already passed.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string At(const std::string& name) const { return (root_ / name).string(); }
  static String U(const std::string& path) { return runtime::FromUtf8(path); }
  // lstat reports on a link itself and not on its target. The mask keeps the sticky and set-id
  // bits along with the permissions, so a comparison with 0700 also shows that none of those are
  // set. A failed lstat gives 0, which matches no mode expected here.
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  fs::path root_;
};

TEST_F(PrivateFolder, MakesMissingFoldersForTheUserAlone) {
  // Under this mask a folder asked for with mode 0777 would come out as 0755, so finding 0700 on
  // each level shows that the mask alone did not decide the mode.
  umask(0022);
  std::string error;
  ASSERT_TRUE(runtime::MakePrivateFolder(U(At("a/b/profile")), &error)) << error;
  for (const char* made : {"a", "a/b", "a/b/profile"}) EXPECT_EQ(ModeOf(At(made)), 0700u) << made;

  // An existing folder of the user's keeps its contents and loses others' access.
  fs::create_directories(At("readable"));
  std::ofstream(At("readable/kept")) << "x";
  // This gives mode 0741, so both a group bit and an others bit have to go to reach 0700.
  fs::permissions(At("readable"), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
  ASSERT_TRUE(runtime::MakePrivateFolder(U(At("readable")), &error)) << error;
  EXPECT_EQ(ModeOf(At("readable")), 0700u);
  EXPECT_TRUE(fs::exists(At("readable/kept")));

  // A sticky folder open to all (as /tmp) may hold it; so may the user's own
  // link above it.
  fs::create_directories(At("shared"));
  fs::permissions(At("shared"), fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory_symlink(At("shared"), At("link"));
  ASSERT_TRUE(runtime::MakePrivateFolder(U(At("link/mine/profile")), &error)) << error;
  EXPECT_EQ(ModeOf(At("shared/mine/profile")), 0700u);
}

// What another user could redirect or reach into is refused with a reason,
// and nothing is made through it.
TEST_F(PrivateFolder, RefusesWhatOthersCouldReachInto) {
  // Only root may give files to another user, so the cases with foreign owners are added for root
  // alone and other users run the shorter table.
  const bool root = geteuid() == 0;
  fs::create_directories(At("target"));
  fs::create_directory_symlink(At("target"), At("link"));
  fs::create_directories(At("group-writable"));
  fs::permissions(At("group-writable"), fs::perms::owner_all | fs::perms::group_all);
  fs::create_directories(At("world-writable"));
  fs::permissions(At("world-writable"), fs::perms::all);
  std::ofstream(At("file")) << "x";
  struct Case {
    std::string path;
    std::string reason;
    // Path that must still be absent after the refusal; empty where the case has nothing to look
    // for.
    std::string mustNotExist;
    bool needsRoot = false;
  };
  std::vector<Case> cases = {
      {At("link"), "is a symbolic link", ""},
      {At("group-writable"), "is writable by other users", ""},
      {At("world-writable"), "is writable by other users", ""},
      {At("world-writable/profile"), "is writable by other users", At("world-writable/profile")},
      {At("file"), "is not a folder", ""},
      {At("file/profile"), "is not a folder", ""},
  };
  if (root) {
    fs::create_directories(At("foreign"));
    fs::create_directories(At("foreign-parent"));
    fs::create_directories(At("sticky"));
    fs::permissions(At("sticky"), fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink(At("target"), At("sticky/planted"));
    EXPECT_EQ(chown(At("foreign").c_str(), 65534, 65534), 0);
    EXPECT_EQ(chown(At("foreign-parent").c_str(), 65534, 65534), 0);
    EXPECT_EQ(lchown(At("sticky/planted").c_str(), 65534, 65534), 0);
    cases.push_back({At("foreign"), "belongs to another user (uid 65534)", ""});
    cases.push_back({At("foreign-parent/profile"), "belongs to another user (uid 65534)", At("foreign-parent/profile")});
    // The sticky folder by itself would be accepted, as the test above shows with a shared one, so
    // the refusal here comes from who owns the link. The path to look for lies in the link's
    // target, where a followed link would have put the folder.
    cases.push_back({At("sticky/planted/profile"), "is a symbolic link of another user", At("target/profile")});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(runtime::OpenPrivateFolder(U(c.path), &error), -1);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The message has to name the path that was asked for, even where the reason lies in a folder
    // above it.
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(fs::exists(c.mustNotExist));
    }
  }
  EXPECT_TRUE(fs::is_empty(At("target"))) << "written through a link";
  EXPECT_EQ(ModeOf(At("world-writable")), 0777u) << "a refused folder is left as it was";
}

TEST_F(PrivateFolder, ALockIsHeldAgainstEveryOtherDescriptorUntilClosed) {
  const int folder = runtime::OpenPrivateFolder(U(At("profile")), nullptr);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(runtime::IsFileLocked(U(At("profile")), "lock")) << "no file yet";
  const int held = runtime::TryLockFile(folder, "lock");
  ASSERT_GE(held, 0);
  EXPECT_TRUE(runtime::IsFileLocked(U(At("profile")), "lock"));
  // Cleared first, so that the value checked below must come from the failed attempt.
  errno = 0;
  EXPECT_EQ(runtime::TryLockFile(folder, "lock"), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);

  // Another process sees it too, and the lock ends with its holder.
  const pid_t child = fork();
  // The child leaves through _exit, which skips the exit handlers and stream flushing it inherited
  // from the test program; its exit status carries the result back to the parent.
  if (child == 0) _exit(runtime::TryLockFile(folder, "lock") == -1 && errno == EWOULDBLOCK ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Closing the descriptor is the only unlocking step; the file may stay, and the next attempt
  // still succeeds.
  close(held);
  EXPECT_FALSE(runtime::IsFileLocked(U(At("profile")), "lock"));
  const int again = runtime::TryLockFile(folder, "lock");
  EXPECT_GE(again, 0);

  // A link planted in place of the lock file is not followed.
  fs::create_directories(At("elsewhere"));
  // The link's target does not exist, so opening through the link with permission to create would
  // make it. Its absence afterwards shows that the refusal came before anything was written.
  fs::create_symlink(At("elsewhere/lock"), At("profile/planted"));
  EXPECT_EQ(runtime::TryLockFile(folder, "planted"), -1);
  EXPECT_FALSE(fs::exists(At("elsewhere/lock")));
  close(again);
  close(folder);
}

}  // namespace
