// The user-data folder as other programs and other users on the machine may
// find it: refused when anyone else could reach into it, left to the program
// that holds it, and cleared when a gone program left it behind.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "edge/host/profile_claims.h"
#include "engine/public/user_data_folder.h"
#include "runtime/system/files.h"
#include "runtime/system/private_folder.h"
#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

namespace fs = std::filesystem;

using ProfileFolder = EdgeTest;

// Each name is refused for a different reason: "Link" is a symbolic link, "Open" grants access to
// group and others, and "Foreign" belongs to another user. The target behind the link is a real
// folder, so that anything written through the link would show up in it.
TEST_F(ProfileFolder, AFolderOthersCouldReachIntoNeverReachesTheEngine) {
  const std::string root = runtime::ToUtf8(cacheRoot);
  fs::create_directories(root + "/target");
  fs::create_directory_symlink(root + "/target", root + "/Link");
  fs::create_directories(root + "/Open");
  fs::permissions(root + "/Open", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  std::vector<String> names = {u"Link", u"Open"};
  // Giving a folder to another user takes root's rights, so this case joins the list only then;
  // the id merely has to differ from the one running the test.
  if (geteuid() == 0) {
    fs::create_directories(root + "/Foreign");
    ASSERT_EQ(chown((root + "/Foreign").c_str(), 65534, 65534), 0);
    names.push_back(u"Foreign");
  }
  for (const String& name : names) {
    SCOPED_TRACE(runtime::ToUtf8(name));
    // Every round must produce its own message, so that of the round before is dropped first.
    window->messages.clear();
    TVuvWebBrowser* browser = NewBrowser(nullptr, name);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    backEnd->Initialize();
    // The refusal comes before the engine is asked for an environment, and it ends the start-up:
    // nothing stays pending and exactly one message is shown.
    EXPECT_EQ(engine.CallCount(kCreate), 0u);
    EXPECT_FALSE(backEnd->IsInitializing());
    EXPECT_EQ(window->messages, std::vector<String>{kMessageB});
    FreeNow(browser);
    PumpPending();
  }
  EXPECT_TRUE(fs::is_empty(root + "/target")) << "written through the link";
  EXPECT_TRUE(fs::is_empty(root + "/Open"));
  EXPECT_TRUE(fs::exists(root + "/Open")) << "not the program's to delete";
}

TEST_F(ProfileFolder, AFolderAnotherProgramHoldsIsLeftToItAndTheNextOneTaken) {
  // Another program's claim: a lock this process's back ends do not share.
  const String held = cacheRoot + u"/Profile";
  // Both descriptors stay open until the end of the test, because closing the lock would give up
  // the claim and make the folder free to take.
  const int folder = runtime::OpenPrivateFolder(held, nullptr);
  ASSERT_GE(folder, 0);
  const int lock = runtime::TryLockFile(folder, kProfileClaimFile);
  ASSERT_GE(lock, 0);
  std::ofstream(runtime::ToUtf8(held) + "/Cookies") << "theirs";

  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  // "Profile" is taken, so the same name is tried with ".2" added, and the control's own folder
  // name follows that choice while the cache root stays as it was.
  EXPECT_EQ(backEnd->FullCacheFolderName(), held + u".2");
  EXPECT_EQ(browser->GetCacheFolderName(), u"Profile.2") << "the control says which folder it uses";
  EXPECT_EQ(browser->GetCacheFolder(), cacheRoot);
  EXPECT_TRUE(runtime::DirectoryExists(held + u".2"));

  FreeNow(form);
  PumpPending();
  // Teardown deletes the folder this back end claimed and leaves the one it was refused.
  EXPECT_FALSE(runtime::DirectoryExists(held + u".2"));
  EXPECT_TRUE(runtime::FileExists(held + u"/Cookies")) << "the other program's profile was touched";
  close(lock);
  close(folder);
}

// With clearing on, "Profile" is emptied and reused, ".3" is deleted and ".4" survives because its
// lock is held; with clearing off, all three keep their content.
TEST_F(ProfileFolder, ProfilesGoneProgramsLeftBehindAreClearedWhileAutoClearCacheIsOn) {
  for (const bool autoClear : {true, false}) {
    SCOPED_TRACE(autoClear);
    const String profile = cacheRoot + u"/Profile";
    // A second program's, killed, and one another program still holds.
    for (const String& folder : {profile, profile + u".3", profile + u".4"}) {
      ASSERT_TRUE(runtime::ForceDirectories(folder + u"/Default"));
      std::ofstream(runtime::ToUtf8(folder) + "/Default/Cookies") << "old";
    }
    const int held = runtime::OpenPrivateFolder(profile + u".4", nullptr);
    const int lock = runtime::TryLockFile(held, kProfileClaimFile);
    ASSERT_GE(lock, 0);
    TForm* form = NewForm();
    TVuvWebBrowser* browser = NewBrowser(form);
    // This has to come before SetParent, which starts the engine: leftovers are dealt with during
    // that start, so a later change would miss it.
    browser->SetAutoClearCache(autoClear);
    browser->SetParent(form);
    ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
    // A leftover folder without a lock counts as free, so the plain name is claimed in both rounds
    // instead of moving on to ".2".
    EXPECT_EQ(BackEndOf(browser)->FullCacheFolderName(), profile);
    EXPECT_EQ(runtime::FileExists(profile + u"/Default/Cookies"), !autoClear);
    EXPECT_EQ(runtime::DirectoryExists(profile + u".3"), !autoClear);
    EXPECT_TRUE(runtime::FileExists(profile + u".4/Default/Cookies"));
    FreeNow(form);
    PumpPending();
    close(lock);
    close(held);
    // The round with clearing off leaves folders behind; removing them keeps rounds from seeing
    // each other's files.
    for (const String& folder : {profile, profile + u".3", profile + u".4"}) runtime::DeleteFolderTree(folder);
  }
}

// The engine's lock, as its browser holds it while any of its processes runs.
struct RunningBrowser {
  // The lock's initialiser uses folder, and members are initialised in declaration order, so
  // folder must stay declared before lock.
  explicit RunningBrowser(const String& profile)
      : folder(runtime::OpenPrivateFolder(profile, nullptr)), lock(runtime::TryLockFile(folder, kUserDataFolderBrowserLock)) {}
  ~RunningBrowser() { End(); }
  // Setting both to -1 lets the destructor run after an explicit End without closing a descriptor
  // number that may by then belong to something else.
  void End() {
    if (lock >= 0) close(lock);
    if (folder >= 0) close(folder);
    lock = folder = -1;
  }
  int folder;
  int lock;
};

TEST_F(ProfileFolder, AtTeardownAFolderWhoseBrowserStillRunsGoesOnlyOnceItHasEnded) {
  TForm* form = NewForm();
  TVuvWebBrowser* first = StartedBrowser(form, u"First");
  TVuvWebBrowser* second = StartedBrowser(form, u"Second");
  const String firstFolder = BackEndOf(first)->FullCacheFolderName();
  const String secondFolder = BackEndOf(second)->FullCacheFolderName();
  RunningBrowser firstBrowser(firstFolder);
  RunningBrowser secondBrowser(secondFolder);
  // Without these locks the folders would look abandoned, and the checks below would say nothing
  // about a running browser.
  ASSERT_GE(firstBrowser.lock, 0);
  ASSERT_GE(secondBrowser.lock, 0);

  first->Free();
  PumpPending();
  EXPECT_TRUE(runtime::DirectoryExists(firstFolder)) << "deleted while its browser still writes into it";

  // Once that browser has ended, the next look deletes it.
  firstBrowser.End();
  // Freeing the second control makes the back end look again at folders still waiting: "First" is
  // unlocked by now and goes, while "Second" is still locked and stays.
  second->Free();
  PumpPending();
  EXPECT_FALSE(runtime::DirectoryExists(firstFolder));
  EXPECT_TRUE(runtime::DirectoryExists(secondFolder));
  secondBrowser.End();
}

}  // namespace
}  // namespace edge_test
