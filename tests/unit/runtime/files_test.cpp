/*
 * Exercises the runtime's path, folder and temporary-path functions, together with the
 * Windows-style calls beside them, against the real file system. A typical test builds folders,
 * files and links with std::filesystem, acts through the runtime, then looks at the disk natively
 * again, so that the runtime is not judged only by its own answers. Native and At give the two
 * sides the same place: one as a file system path, the other as the runtime's string. Expected
 * failures read GetLastError straight after the failing call, before another call can replace it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "runtime/system/files.h"
#include "runtime/system/sleep.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder of its own under the system's temporary
// folder, removed afterwards.
class FilesTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, but TearDown still runs, then
  // with root_ empty.
  void SetUp() override {
    // mkdtemp replaces the six X's in place, which is why it gets the string's own writable buffer
    // and why pattern holds the real name afterwards. It creates the folder with mode 0700, and
    // the temporary-path test counts on that when it expects root_ itself to be accepted.
    std::string pattern = (fs::temp_directory_path() / "vuv-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Give back any permission a test took away, then clean up.
    std::error_code ignored;
    // A folder is entered by the increment after its visit, so the permissions added in the loop
    // body are in place before its contents are read. The calls take an error code so that a
    // failed clean-up does not throw out of TearDown.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      // is_directory follows links, and so would the permission change: without the link test, a
      // link to a folder would alter its target, which may lie elsewhere.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(root_, ignored);
  }

  // The path of `name` in the test's folder, as the runtime takes it.
  String At(std::string_view name) const { return runtime::FromUtf8((root_ / name).string()); }
  // The name must be relative: joining an absolute path with / would discard root_.
  fs::path Native(std::string_view name) const { return root_ / name; }
  // The temporary stream is closed at the end of the statement, so the text is on disk when this
  // returns. Parent folders must exist already; a file that cannot be opened is not reported.
  void MakeFile(std::string_view name, std::string_view text = "x") const {
    std::ofstream(Native(name)) << text;
  }

  fs::path root_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable. The old value is copied before the change, because the
  // pointer from getenv may not survive a setenv. The value itself may be a temporary, since
  // setenv makes its own copy.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Guards on the same variable must end in reverse order of creation, as nested scopes do, for
  // the first value to come back.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a bare pointer, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  // Empty when the variable was not set at all, which is restored differently from one set to an
  // empty text.
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------------------

// The user's temporary folder is private to the user: each place in turn
// when the ones before it are missing, shared or someone else's.
TEST_F(FilesTest, TempPathIsAPrivatePlaceOfTheUser) {
  const std::string own = root_.string();
  fs::create_directories(Native("shared"));
  // Mode 01777, the usual mode of a shared /tmp. It is set in a separate step because the umask
  // would take bits away from a folder as it is created.
  fs::permissions(Native("shared"), fs::perms::all | fs::perms::sticky_bit);
  fs::create_directories(Native("run"));
  fs::permissions(Native("run"), fs::perms::owner_all);
  fs::create_directories(Native("run-open"));
  // Mode 0744: the user owns it, but the read bits for group and others are enough to have it
  // passed over.
  fs::permissions(Native("run-open"), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  MakeFile("file");
  // An empty field means that its variable is unset for the case.
  struct Case {
    std::string tmpdir, runtimeDir, cacheHome, home;
    std::string expected;
  };
  const std::string none;
  // In the fifth case TMPDIR is a plain file and the runtime folder is readable by others, so the
  // answer moves on to the cache folder, which does not exist yet and has to be made along with
  // vuv-tmp. The sixth case then finds that folder in place. Relative values such as "run" and
  // "relative" are passed over as well.
  const Case cases[] = {
      {own, none, none, none, own + "/"},
      {own + "/", none, none, none, own + "/"},
      {own + "/shared", own + "/run", none, none, own + "/run/"},
      {own + "/missing", own + "/run", none, none, own + "/run/"},
      {own + "/file", own + "/run-open", own + "/cache", none, own + "/cache/vuv-tmp/"},
      {none, "run", own + "/cache", none, own + "/cache/vuv-tmp/"},
      {none, none, "relative", own + "/home", own + "/home/.cache/vuv-tmp/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir + " | " + c.runtimeDir + " | " + c.cacheHome + " | " + c.home);
    // The four guards end with each round, so no case sees the variables of the one before.
    ScopedEnv tmpdir("TMPDIR", c.tmpdir.empty() ? nullptr : c.tmpdir.c_str());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir.empty() ? nullptr : c.runtimeDir.c_str());
    ScopedEnv cacheHome("XDG_CACHE_HOME", c.cacheHome.empty() ? nullptr : c.cacheHome.c_str());
    ScopedEnv home("HOME", c.home.empty() ? nullptr : c.home.c_str());
    EXPECT_EQ(runtime::ToUtf8(runtime::GetTempPath()), c.expected);
    struct stat info {};
    // The returned folder must exist by now, not merely be named; the trailing slash also makes
    // stat fail on anything but a folder.
    ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << info.st_mode;
  }

  // The platform's form: the length, or the size needed with the terminator.
  ScopedEnv tmpdir("TMPDIR", own.c_str());
  // The 1 is for the slash added at the end. If own has 20 characters, 21 is returned on success
  // and 22 is the size needed with the terminator. Counting bytes works while the temporary path
  // is plain ASCII.
  const DWORD length = static_cast<DWORD>(own.size() + 1);
  WCHAR buffer[1024];
  EXPECT_EQ(GetTempPathW(1024, buffer), length);
  EXPECT_EQ(runtime::ToUtf8(buffer), own + "/");
  // The marker shows that a buffer too small for the path is left untouched at its start.
  WCHAR small[5] = {u'?'};
  EXPECT_EQ(GetTempPathW(5, small), length + 1);
  EXPECT_EQ(small[0], u'?');
  EXPECT_EQ(GetTempPathW(0, nullptr), length + 1);
}

// Folders of another user on the way are passed over, never used.
TEST_F(FilesTest, TempPathPassesOverFoldersOfAnotherUser) {
  // The expected names below end in vuv-0, which also depends on running as user 0.
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user takes root";
  const std::string own = root_.string();
  for (const char* name : {"foreign-tmp", "foreign-run", "foreign-cache", "shared"}) fs::create_directories(Native(name));
  // With mode 0700 this folder has nothing against it but its owner, so the owner check is tested
  // on its own.
  fs::permissions(Native("foreign-run"), fs::perms::owner_all);
  fs::permissions(Native("shared"), fs::perms::all | fs::perms::sticky_bit);
  for (const char* name : {"foreign-tmp", "foreign-run", "foreign-cache"}) {
    ASSERT_EQ(chown(Native(name).c_str(), 65534, 65534), 0);
  }
  {
    ScopedEnv tmpdir("TMPDIR", (own + "/foreign-tmp").c_str());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", (own + "/foreign-run").c_str());
    ScopedEnv cacheHome("XDG_CACHE_HOME", (own + "/foreign-cache").c_str());
    // The last resort is a folder of the user's own in the shared one.
    EXPECT_EQ(runtime::ToUtf8(runtime::GetTempPath()), own + "/foreign-tmp/vuv-0/");
    // The path above is only a name here. Root can normally write into any user's folder, so the
    // missing entries show that nothing was attempted there, not that permissions stood in the
    // way.
    EXPECT_FALSE(fs::exists(Native("foreign-tmp/vuv-0"))) << "made in a folder of another user";
    EXPECT_FALSE(fs::exists(Native("foreign-cache/vuv-tmp")));
  }
  // This parent belongs to the running user but is open to all, so it is not used directly; a
  // private folder is made inside it.
  ScopedEnv tmpdir("TMPDIR", (own + "/shared").c_str());
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv cacheHome("XDG_CACHE_HOME", (own + "/foreign-cache").c_str());
  EXPECT_EQ(runtime::ToUtf8(runtime::GetTempPath()), own + "/shared/vuv-0/");
  struct stat info {};
  // lstat does not follow links, so a link named vuv-0 would fail the folder test below.
  ASSERT_EQ(lstat((own + "/shared/vuv-0").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(FilesTest, ProgramFileName) {
  const String program = runtime::ProgramFileName();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front(), u'/');
  EXPECT_TRUE(runtime::FileExists(program));
  char self[4096] = {};
  // readlink adds no terminator; the zeroed array and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(runtime::ToUtf8(program), self);

  WCHAR buffer[4096];
  // A stale error is planted so that the check below proves a successful call resets it.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 4096), program.size());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(String(buffer), program);

  // Cut short: as much as fits, terminated, with the buffer's size returned.
  WCHAR small[4];
  // Four units hold three characters and the terminator. A result equal to the buffer's size is
  // how a caller notices the cut.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(String(small), program.substr(0, 3));
}

// The file path keeps its trailing slash, so path and name joined give back the input. Only a dot
// in the last component starts an extension: "/a.d/c" has none, while ".profile" is all extension.
// An empty path given a trailing delimiter becomes "/", the root folder.
TEST_F(FilesTest, PathParts) {
  EXPECT_EQ(runtime::ExtractFilePath(u"/a/b/c.txt"), u"/a/b/");
  EXPECT_EQ(runtime::ExtractFilePath(u"c.txt"), u"");
  EXPECT_EQ(runtime::ExtractFilePath(u"/"), u"/");
  EXPECT_EQ(runtime::ExtractFileName(u"/a/b/c.txt"), u"c.txt");
  EXPECT_EQ(runtime::ExtractFileName(u"/a/b/"), u"");
  EXPECT_EQ(runtime::ExtractFileName(u"c"), u"c");
  EXPECT_EQ(runtime::ExtractFileExt(u"/a/b/c.tar.gz"), u".gz");
  EXPECT_EQ(runtime::ExtractFileExt(u"/a.d/c"), u"");
  EXPECT_EQ(runtime::ExtractFileExt(u"/a/.profile"), u".profile");
  EXPECT_EQ(runtime::ChangeFileExt(u"/a/b/c.txt", u".dat"), u"/a/b/c.dat");
  EXPECT_EQ(runtime::ChangeFileExt(u"/a.d/c", u".dat"), u"/a.d/c.dat");
  EXPECT_EQ(runtime::ChangeFileExt(u"c.txt", u""), u"c");
  EXPECT_EQ(runtime::IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(runtime::IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(runtime::IncludeTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(runtime::ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(runtime::ExcludeTrailingPathDelimiter(u"/a"), u"/a");
}

TEST_F(FilesTest, ExistenceTests) {
  MakeFile("file");
  fs::create_directory(Native("folder"));
  // Links are judged by what they lead to: a link to a folder counts as a folder and not as a
  // file, and a dangling one is no file.
  fs::create_symlink(Native("folder"), Native("folder-link"));
  fs::create_symlink(Native("file"), Native("file-link"));
  fs::create_symlink(Native("nothing"), Native("dangling"));

  EXPECT_TRUE(runtime::DirectoryExists(At("folder")));
  EXPECT_TRUE(runtime::DirectoryExists(At("folder/")));
  EXPECT_TRUE(runtime::DirectoryExists(At("folder-link")));
  EXPECT_FALSE(runtime::DirectoryExists(At("file")));
  EXPECT_FALSE(runtime::DirectoryExists(At("missing")));
  EXPECT_FALSE(runtime::DirectoryExists(u""));

  EXPECT_TRUE(runtime::FileExists(At("file")));
  EXPECT_TRUE(runtime::FileExists(At("file-link")));
  EXPECT_FALSE(runtime::FileExists(At("folder")));
  EXPECT_FALSE(runtime::FileExists(At("folder-link")));
  EXPECT_FALSE(runtime::FileExists(At("dangling")));
  EXPECT_FALSE(runtime::FileExists(At("missing")));
  EXPECT_FALSE(runtime::FileExists(u""));
}

TEST_F(FilesTest, PathsAreUnicode) {
  // UTF-8 bytes. The literal is split because a hexadecimal escape takes in all the hexadecimal
  // digits that follow, and the "e" of "es" is one.
  const String name = At("donn\xC3\xA9" "es-\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(CreateDirectoryW(name.c_str()));
  EXPECT_TRUE(runtime::DirectoryExists(name));
  EXPECT_TRUE(fs::is_directory(Native("donn\xC3\xA9" "es-\xE6\x97\xA5\xE6\x9C\xAC")));
}

TEST_F(FilesTest, CreateDirectory) {
  EXPECT_TRUE(CreateDirectoryW(At("new").c_str()));
  EXPECT_TRUE(fs::is_directory(Native("new")));

  SetLastError(0);
  EXPECT_FALSE(CreateDirectoryW(At("new").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A missing parent and, further down, a parent that is a plain file give the same error; a taken
  // name gives ERROR_ALREADY_EXISTS whether a folder or a file holds it.
  EXPECT_FALSE(CreateDirectoryW(At("missing/child").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  MakeFile("file");
  EXPECT_FALSE(CreateDirectoryW(At("file").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(At("file/child").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryW(u""));
}

TEST_F(FilesTest, ForceDirectories) {
  EXPECT_TRUE(runtime::ForceDirectories(At("a/b/c")));
  EXPECT_TRUE(fs::is_directory(Native("a/b/c")));
  EXPECT_TRUE(runtime::ForceDirectories(At("a/b/c")));   // already there
  EXPECT_TRUE(runtime::ForceDirectories(At("a/b/d/")));  // trailing delimiter
  EXPECT_TRUE(fs::is_directory(Native("a/b/d")));

  // The mode applies to every folder created (less the umask).
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_TRUE(runtime::ForceDirectories(At("m/n"), 0750));
  for (const char* folder : {"m", "m/n"}) {
    struct stat info;
    ASSERT_EQ(stat(Native(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750 & ~mask) << folder;
  }

  MakeFile("file");
  SetLastError(0);
  EXPECT_FALSE(runtime::ForceDirectories(At("file/sub")));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(runtime::ForceDirectories(u""));
}

TEST_F(FilesTest, RemoveDirectoryOnlyEmptyFolders) {
  fs::create_directories(Native("full/inner"));
  fs::create_directory(Native("empty"));
  MakeFile("file");

  EXPECT_TRUE(RemoveDirectoryW(At("empty").c_str()));
  EXPECT_FALSE(fs::exists(Native("empty")));

  SetLastError(0);
  EXPECT_FALSE(RemoveDirectoryW(At("full").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(fs::exists(Native("full/inner")));

  // The error tells a missing last component from a missing parent.
  EXPECT_FALSE(RemoveDirectoryW(At("missing").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(At("missing/deeper").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_FALSE(RemoveDirectoryW(At("file").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(fs::exists(Native("file")));
}

TEST_F(FilesTest, RemoveDirectoryTakesADirectoryLinkNotItsTarget) {
  fs::create_directory(Native("target"));
  fs::create_directory_symlink(Native("target"), Native("link"));
  // To the system a trailing slash on a link means the folder behind it, yet the link itself has
  // to go.
  EXPECT_TRUE(RemoveDirectoryW((At("link") + u"/").c_str()));
  EXPECT_FALSE(fs::is_symlink(Native("link")));
  EXPECT_TRUE(fs::is_directory(Native("target")));
}

TEST_F(FilesTest, DeleteFolderTree) {
  fs::create_directories(Native("tree/a/b/c"));
  fs::create_directories(Native("tree/empty"));
  MakeFile("tree/top.txt");
  MakeFile("tree/a/b/c/deep.txt");
  MakeFile("tree/a/.hidden");

  EXPECT_TRUE(runtime::DeleteFolderTree(At("tree")));
  EXPECT_FALSE(fs::exists(Native("tree")));
}

TEST_F(FilesTest, DeleteFolderTreeNeverFollowsLinksOut) {
  fs::create_directories(Native("outside/keep"));
  MakeFile("outside/keep/precious.txt");
  MakeFile("outside/file.txt");
  fs::create_directories(Native("tree/sub"));
  // Links to folders at two depths, to a file and to nothing: each must be removed as an entry,
  // without entering or touching its target.
  fs::create_directory_symlink(Native("outside"), Native("tree/folder-link"));
  fs::create_directory_symlink(Native("outside/keep"), Native("tree/sub/deeper-link"));
  fs::create_symlink(Native("outside/file.txt"), Native("tree/file-link"));
  fs::create_symlink(Native("nowhere"), Native("tree/dangling"));

  EXPECT_TRUE(runtime::DeleteFolderTree(At("tree")));
  // symlink_status looks at the entry itself, so a link left behind would still be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Native("tree"))));
  EXPECT_TRUE(fs::exists(Native("outside/keep/precious.txt")));
  EXPECT_TRUE(fs::exists(Native("outside/file.txt")));
}

TEST_F(FilesTest, DeleteFolderTreeGivenALinkRemovesOnlyTheLink) {
  fs::create_directories(Native("target/inner"));
  MakeFile("target/inner/kept.txt");
  fs::create_directory_symlink(Native("target"), Native("link"));
  // A trailing delimiter must not make the link count as the folder.
  EXPECT_TRUE(runtime::DeleteFolderTree(At("link") + u"/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Native("link"))));
  EXPECT_TRUE(fs::exists(Native("target/inner/kept.txt")));
}

TEST_F(FilesTest, DeleteFolderTreeOpensUpProtectedFolders) {
  fs::create_directories(Native("tree/read-only/inner"));
  MakeFile("tree/read-only/inner/file.txt");
  MakeFile("tree/read-only/file.txt");
  fs::create_directories(Native("tree/closed"));
  MakeFile("tree/closed/file.txt");
  // The contents are made first, since an ordinary user could not add them afterwards. Deleting an
  // entry takes write permission on its folder, and listing takes read permission, so the runtime
  // has to restore both. Root bypasses these checks, so the test proves little when run as root.
  fs::permissions(Native("tree/read-only/inner"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(Native("tree/read-only"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(Native("tree/closed"), fs::perms::none);

  EXPECT_TRUE(runtime::DeleteFolderTree(At("tree")));
  EXPECT_FALSE(fs::exists(Native("tree")));
}

TEST_F(FilesTest, DeleteFolderTreeFailures) {
  SetLastError(0);
  EXPECT_FALSE(runtime::DeleteFolderTree(At("missing")));
  // Unlike RemoveDirectoryW, which reports ERROR_FILE_NOT_FOUND for a missing folder.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  MakeFile("file");
  EXPECT_FALSE(runtime::DeleteFolderTree(At("file")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(fs::exists(Native("file")));

  EXPECT_FALSE(runtime::DeleteFolderTree(u""));
  // These calls depend on being refused: otherwise they would start deleting the machine's own
  // root folder.
  EXPECT_FALSE(runtime::DeleteFolderTree(u"/"));
  EXPECT_FALSE(runtime::DeleteFolderTree(u"//"));
}

TEST(Sleep, WaitsAtLeastTheTimeAsked) {
  // The steady clock is unaffected by changes to the system time. Only a lower bound is checked,
  // because a busy machine can make the wait longer.
  const auto start = std::chrono::steady_clock::now();
  Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  Sleep(0);  // yields and returns
}

}  // namespace
