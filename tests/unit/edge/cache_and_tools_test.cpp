// ClearCache, virtual host mappings and the engine's tool windows through
// the control and the back end, on the fake engine.

#include <algorithm>
#include <string>

#include "browser/models/virtual_host.h"
#include "engine/public/user_data_folder.h"
#include "runtime/system/files.h"
#include "runtime/system/private_folder.h"
#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

long Claims(const TVuvWinWebBrowser* backEnd) {
  return std::count_if(engine_host::CachedFolders->begin(), engine_host::CachedFolders->end(),
                       [&](const auto& item) { return item->Instance() == backEnd; });
}

bool FillFolder(const String& folder) {
  if (!runtime::ForceDirectories(folder + u"/Default")) return false;
  FILE* file = std::fopen(runtime::ToUtf8(folder + u"/Default/Cookies").c_str(), "w");
  if (!file) return false;
  std::fputs("data", file);
  std::fclose(file);
  return true;
}

using CacheAndTools = EdgeTest;

TEST_F(CacheAndTools, ClearCacheDeletesTheFolderOnlyWhereNoOtherBrowserUsesIt) {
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
    if (c.secondBrowserFirst) BackEndOf(NewBrowser(nullptr, name))->ClearCache();
    const String folder = backEnd->FullCacheFolderName();
    for (int time = 1; time <= 2; ++time) {
      ASSERT_TRUE(FillFolder(folder));
      browser->ClearCache();
      EXPECT_EQ(!runtime::DirectoryExists(folder), c.folderGone) << "call " << time;
      EXPECT_EQ(Claims(backEnd), time);
    }
  }
}

TEST_F(CacheAndTools, ClearCacheUnderARunningBrowserClearsThroughTheBrowserAndKeepsTheFolder) {
  engine.ServePage("http://127.0.0.1:8000/page.html", "Page");
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  browser->Navigate(u"http://127.0.0.1:8000/page.html");
  ASSERT_TRUE(PumpUntil([&] { return backEnd->GetDocumentTitle() == u"Page"; }));
  const String folder = backEnd->FullCacheFolderName();
  ASSERT_TRUE(FillFolder(folder));
  // As the engine's browser holds it while it runs in the folder.
  const int held = runtime::OpenPrivateFolder(folder, nullptr);
  const int lock = runtime::TryLockFile(held, kUserDataFolderBrowserLock);
  ASSERT_GE(lock, 0);
  engine.ClearCalls();

  browser->ClearCache();
  close(lock);
  close(held);

  EXPECT_TRUE(runtime::FileExists(folder + u"/Default/Cookies")) << "the running browser keeps its profile";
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

TEST_F(CacheAndTools, VirtualHostMappingsReachTheEngineUnchanged) {
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  struct Case {
    TVuvWebBrowserHostResourceAccessKind kind;
    const char* value;
  } cases[] = {{akDeny, "0"}, {akAllow, "1"}, {akDenyCors, "2"}};
  for (const Case& c : cases) {
    engine.ClearCalls();
    browser->SetVirtualHostNameToFolderMapping(u"App.Test", u"/srv/app", c.kind);
    const fake_engine::Call* call = engine.LastCall("ICoreWebView2_3::SetVirtualHostNameToFolderMapping");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->args, (std::vector<std::string>{"App.Test", "/srv/app", c.value}));
  }
  browser->ClearVirtualHostNameToFolderMapping(u"App.Test");
  const fake_engine::Call* cleared = engine.LastCall("ICoreWebView2_3::ClearVirtualHostNameToFolderMapping");
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(cleared->args, std::vector<std::string>{"App.Test"});
}

TEST_F(CacheAndTools, ToolWindowsAreAskedOfTheEngineWhateverTheSwitch) {
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    browser->SetEnableShowDebugConsole(enabled);
    EXPECT_EQ(browser->GetEnableShowDebugConsole(), enabled);
    engine.ClearCalls();
    browser->ShowDebugConsole();
    browser->OpenTaskManager();
    EXPECT_EQ(Names("Window"), (std::vector<std::string>{"ICoreWebView2::OpenDevToolsWindow",
                                                         "ICoreWebView2_6::OpenTaskManagerWindow"}));
  }
}

TEST_F(CacheAndTools, BeforeTheViewExistsNothingReachesTheEngine) {
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  EXPECT_FALSE(BackEndOf(browser)->GetEnableShowDebugConsole());
  browser->SetVirtualHostNameToFolderMapping(u"app.test", u"/srv/app", akAllow);
  browser->ClearVirtualHostNameToFolderMapping(u"app.test");
  browser->ShowDebugConsole();
  browser->OpenTaskManager();
  EXPECT_TRUE(Names("ICoreWebView2").empty());
}

}  // namespace
}  // namespace edge_test
