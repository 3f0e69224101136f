// The user-data folder on disk: deleted at teardown and by ClearCache (under
// a running browser cleared through the browser instead), kept while another
// live back end claims it, and its parent removed only when nothing else is
// in it.

#include <algorithm>
#include <string>

#include "engine/public/user_data_folder.h"
#include "runtime/system/files.h"
#include "runtime/system/private_folder.h"
#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

// How many claims `backEnd` holds.
long Claims(const TVuvWinWebBrowser* backEnd) {
  // With no claim list at all the answer is -1, so a test that expects 0 claims still requires the
  // list to exist.
  if (!engine_host::CachedFolders) return -1;
  // This counts entries, not distinct folders: a back end that claimed the same folder twice
  // counts as 2.
  return std::count_if(engine_host::CachedFolders->begin(), engine_host::CachedFolders->end(),
                       [&](const auto& item) { return item->Instance() == backEnd; });
}

// As the engine leaves it: a profile folder with a file in it.
bool FillFolder(const String& folder) {
  // Missing parents are created too, so tests can fill a folder that no engine has touched yet. A
  // false result means the setup failed, which is why callers wrap the call in ASSERT_TRUE.
  if (!runtime::ForceDirectories(folder + u"/Default")) return false;
  FILE* file = std::fopen(runtime::ToUtf8(folder + u"/Default/Cookies").c_str(), "w");
  if (!file) return false;
  std::fputs("data", file);
  std::fclose(file);
  return true;
}

using CacheFolder = EdgeTest;

// Both back ends resolve to the same folder, but only the first one calls ClearCache and so holds
// a claim. The second one's teardown must respect that claim, while the first one's own teardown
// must not be blocked by it.
TEST_F(CacheFolder, AFolderClaimedByAnotherLiveBackEndSurvivesTeardown) {
  TVuvWinWebBrowser* first = BackEndOf(NewBrowser(nullptr, u"Shared"));
  TVuvWinWebBrowser* second = BackEndOf(NewBrowser(nullptr, u"Shared"));
  ASSERT_EQ(first->FullCacheFolderName(), second->FullCacheFolderName());
  const String folder = first->FullCacheFolderName();
  ASSERT_TRUE(FillFolder(folder));

  // Nobody has claimed the folder yet, so it is deleted, and the call leaves one claim for the
  // first back end. The folder has to be filled again afterwards, or the next teardown would have
  // nothing to spare.
  first->ClearCache();
  EXPECT_FALSE(runtime::DirectoryExists(folder)) << "ClearCache deletes";
  EXPECT_EQ(Claims(first), 1);
  ASSERT_TRUE(FillFolder(folder));  // the first one's engine writes again

  second->DeInitialize();
  EXPECT_TRUE(runtime::FileExists(folder + u"/Default/Cookies")) << "claimed by the first";
  EXPECT_EQ(Claims(first), 1);

  first->DeInitialize();
  EXPECT_FALSE(runtime::DirectoryExists(folder)) << "its own claim does not stop it";
  EXPECT_EQ(Claims(first), 0);
}

// The first back end does hold a claim here, but on folder One. Claims are therefore matched by
// folder, and the mere presence of another back end in the list does not keep Two on disk.
TEST_F(CacheFolder, AClaimOnAnotherFolderDoesNotProtectThisOne) {
  TVuvWinWebBrowser* first = BackEndOf(NewBrowser(nullptr, u"One"));
  TVuvWinWebBrowser* second = BackEndOf(NewBrowser(nullptr, u"Two"));
  first->ClearCache();
  ASSERT_TRUE(FillFolder(second->FullCacheFolderName()));
  second->DeInitialize();
  EXPECT_FALSE(runtime::DirectoryExists(second->FullCacheFolderName()));
}

// The three ClearCache calls leave claims in the order backEnd, other, backEnd. Each teardown
// takes away one entry of its own, so the count goes 2, 1, 0 while the claim of the other back end
// stays at 1 throughout.
TEST_F(CacheFolder, TeardownDropsOnlyTheLastOfItsClaims) {
  TVuvWinWebBrowser* backEnd = BackEndOf(NewBrowser(nullptr));
  TVuvWinWebBrowser* other = BackEndOf(NewBrowser(nullptr, u"Other"));
  backEnd->ClearCache();
  other->ClearCache();
  backEnd->ClearCache();
  ASSERT_EQ(Claims(backEnd), 2);
  backEnd->DeInitialize();
  EXPECT_EQ(Claims(backEnd), 1);
  EXPECT_EQ(Claims(other), 1);
  backEnd->DeInitialize();
  EXPECT_EQ(Claims(backEnd), 0);
  EXPECT_EQ(Claims(other), 1);
}

// The control is given the parent, and the back end works in parent/Profile below it. Deleting
// Profile and deleting the parent are checked separately, because the parent may go only when it
// ends up empty.
TEST_F(CacheFolder, TeardownDeletesTheFolderAndAnEmptyParent) {
  struct Case {
    const char* name;
    bool autoClear;
    bool parentHoldsMore;
    bool folderGone;
    bool parentGone;
  };
  const Case cases[] = {
      {"the parent holds only the user data", true, false, true, true},
      {"the parent holds more", true, true, true, false},
      {"not clearing", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes part of the path, so what one case leaves on disk cannot change the
    // result of the next.
    const String parent = cacheRoot + u"/" + runtime::FromUtf8(c.name);
    TVuvWebBrowser* browser = NewBrowser(nullptr);
    browser->SetCacheFolder(parent);
    browser->SetAutoClearCache(c.autoClear);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    ASSERT_EQ(backEnd->FullCacheFolderName(), parent + u"/Profile");
    ASSERT_TRUE(FillFolder(backEnd->FullCacheFolderName()));
    // An empty sibling directory is enough to keep the parent; it needs no file in it.
    if (c.parentHoldsMore) {
      ASSERT_TRUE(runtime::ForceDirectories(parent + u"/Elsewhere"));
    }
    backEnd->DeInitialize();
    EXPECT_EQ(!runtime::DirectoryExists(backEnd->FullCacheFolderName()), c.folderGone);
    EXPECT_EQ(!runtime::DirectoryExists(parent), c.parentGone);
  }
}

// The owner is marked as designing before the browser is created under it. Teardown and an
// explicit ClearCache are both tried on the same folder, so the surviving file shows that neither
// of them deletes.
TEST_F(CacheFolder, InTheDesignerNothingIsDeleted) {
  auto* designer = new TComponent(nullptr);
  owned.push_back(designer);
  designer->SetDesigning(true);
  TVuvWinWebBrowser* backEnd = BackEndOf(NewBrowser(designer));
  ASSERT_TRUE(FillFolder(backEnd->FullCacheFolderName()));
  backEnd->DeInitialize();
  backEnd->ClearCache();
  EXPECT_TRUE(runtime::FileExists(backEnd->FullCacheFolderName() + u"/Default/Cookies"));
}

// The control's first window is often made while its engine is still
// starting; the teardown that comes with it must not pull the profile out
// from under that engine (a browser whose profile vanishes fails to start).
TEST_F(CacheFolder, ATeardownWhileTheEngineStartsKeepsItsFolder) {
  TForm* form = NewForm(false);
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetParent(form);  // starts the environment; no window yet
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  // This makes sure the start is still pending; if it had already finished, showing the form would
  // exercise an ordinary teardown instead.
  ASSERT_TRUE(backEnd->IsInitializing());
  ASSERT_TRUE(FillFolder(backEnd->FullCacheFolderName()));
  form->Show();  // the window is made: teardown and start while pending
  EXPECT_TRUE(runtime::FileExists(backEnd->FullCacheFolderName() + u"/Default/Cookies"));
  ASSERT_TRUE(WaitStarted(backEnd)) << "the pending start did not finish";
  // A single creation call shows that the pending start was carried through to the end rather than
  // dropped and begun again.
  EXPECT_EQ(engine.CallCount("CreateCoreWebView2EnvironmentWithOptions"), 1u);
  // Once up, a teardown deletes it as usual.
  backEnd->DeInitialize();
  EXPECT_FALSE(runtime::DirectoryExists(backEnd->FullCacheFolderName()));
}

TEST_F(CacheFolder, StartingAgainWithAControllerButNoViewClearsTheCacheFirst) {
  // Fetching the view fails only once, which strands the back end with a controller and no view.
  // The later start meets no such failure and can complete.
  engine.FailCall("ICoreWebView2Controller::get_CoreWebView2", E_FAIL, fake_engine::FailTimes::Once);
  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetParent(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  ASSERT_TRUE(PumpUntil([&] { return backEnd->WebBrowserController() && !backEnd->IsInitializing(); }));
  ASSERT_EQ(backEnd->WebBrowserWebView2(), nullptr);
  ASSERT_TRUE(FillFolder(backEnd->FullCacheFolderName()));
  // The failed start left no claim behind, so the one claim found after Initialize must come from
  // the clearing done there.
  ASSERT_EQ(Claims(backEnd), 0);

  // Checked when the new environment is asked for.
  static bool folderThereAtCreation;
  // Starting from true means the check below passes only if the replacement below really ran and
  // found the folder missing. If it never ran, the value stays true and the test fails.
  folderThereAtCreation = true;
  // The replacement looks at the disk at the moment the environment is requested, then forwards
  // all arguments to the fake, so the start still completes for the final wait.
  engine_host::CreateEnvironmentWithOptions = [](LPCWSTR runtimeFolder, LPCWSTR userData,
                                                  ICoreWebView2EnvironmentOptions* options,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    folderThereAtCreation = runtime::DirectoryExists(runtime::FromWStr(userData));
    return fake_engine::CreateCoreWebView2EnvironmentWithOptions(runtimeFolder, userData, options, done);
  };
  backEnd->Initialize();
  EXPECT_FALSE(folderThereAtCreation);
  EXPECT_EQ(Claims(backEnd), 1);
  EXPECT_TRUE(WaitStarted(backEnd));
}

// Each case clears twice. Alone, both calls delete the folder; with an earlier claim by another
// back end, neither does. The claim count rises with every call in both cases, whether or not
// anything was deleted.
TEST_F(CacheFolder, ClearCacheDeletesTheFolderOnlyWhereNoOtherBrowserUsesIt) {
  struct Case {
    const char* name;
    bool secondBrowserFirst;  // another browser on the folder cleared before
    bool folderGone;
  } cases[] = {
      {"alone, twice", false, true},
      {"after another browser on the folder", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String name = runtime::FromUtf8(std::string("Folder-") + (c.secondBrowserFirst ? "shared" : "alone"));
    TVuvWebBrowser* browser = NewBrowser(nullptr, name);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    // The other browser must clear before this one, because that call is what registers its claim
    // on the shared folder.
    if (c.secondBrowserFirst) BackEndOf(NewBrowser(nullptr, name))->ClearCache();
    const String folder = backEnd->FullCacheFolderName();
    for (int time = 1; time <= 2; ++time) {
      // The folder is filled anew in each round; otherwise the second call would find it already
      // gone and prove nothing.
      ASSERT_TRUE(FillFolder(folder));
      browser->ClearCache();
      EXPECT_EQ(!runtime::DirectoryExists(folder), c.folderGone) << "call " << time;
      EXPECT_EQ(Claims(backEnd), time);
    }
  }
}

TEST_F(CacheFolder, ClearCacheUnderARunningBrowserClearsThroughTheBrowserAndKeepsTheFolder) {
  engine.ServePage("http://127.0.0.1:8000/page.html", "Page");
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  browser->Navigate(u"http://127.0.0.1:8000/page.html");
  // The page has to be loaded before clearing, since the origin sent to the engine comes from the
  // address the browser is showing.
  ASSERT_TRUE(PumpUntil([&] { return backEnd->GetDocumentTitle() == u"Page"; }));
  const String folder = backEnd->FullCacheFolderName();
  ASSERT_TRUE(FillFolder(folder));
  // As the engine's browser holds it while it runs in the folder.
  const int held = runtime::OpenPrivateFolder(folder, nullptr);
  // The lock must be held across ClearCache, because it is what marks the folder as in use by a
  // running browser. Both descriptors are closed right after the call.
  const int lock = runtime::TryLockFile(held, kUserDataFolderBrowserLock);
  ASSERT_GE(lock, 0);
  engine.ClearCalls();

  browser->ClearCache();
  close(lock);
  close(held);

  EXPECT_TRUE(runtime::FileExists(folder + u"/Default/Cookies")) << "the running browser keeps its profile";
  // A claim is recorded even though the folder was left in place.
  EXPECT_EQ(Claims(backEnd), 1);
  std::vector<std::string> asked;
  for (const auto& call : engine.CallsNamed("ICoreWebView2_2::CallDevToolsProtocolMethod")) {
    asked.push_back(call.args.at(0) + " " + call.args.at(1));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "Network.clearBrowserCache {}",
                       "Network.clearBrowserCookies {}",
                       R"(Storage.clearDataForOrigin {"origin":"http://127.0.0.1:8000","storageTypes":"all"})",
                   }));
}

}  // namespace
}  // namespace edge_test
