/*
 * Exercises the web-browser back end without a running engine, and the start-up units that put its
 * service in place. The first tests build a back end directly with a null constructor argument, so
 * they see defaults, stored values and empty answers. The last two run WebBrowserUnits() inside a
 * TUnitScope and then look at the registry, the service and a control made through them. The
 * registry and WinWebBrowserService are process-wide state, so they are expected to be empty only
 * after the scope has ended.
 */
#include <gtest/gtest.h>

#include "browser/control/web_browser.h"
#include "browser/services/platform_services.h"
#include "edge/units.h"
#include "edge/win_web_browser.h"
#include "edge/win_web_browser_service.h"
#include "runtime/system/files.h"

namespace {

// The delimiter is ensured here so that the tests can append a folder name directly, whether or
// not the system's path already ends in one.
String TempFolder() { return runtime::IncludeTrailingPathDelimiter(runtime::GetTempPath()); }

TEST(WinWebBrowser, DefaultFoldersFollowTheProgramName) {
  // The folder checks below spell this name out, so a test binary built under another name shows
  // the mismatch here first.
  EXPECT_EQ(ProgramBaseName(), u"unit_edge");
  ComPtr<TVuvWinWebBrowser> backEnd(new TVuvWinWebBrowser(nullptr));
  EXPECT_EQ(backEnd->GetCacheFolder(), TempFolder() + u"unit_edge/");
  EXPECT_EQ(backEnd->GetCacheFolderName(), u"EdgeCache");
  EXPECT_EQ(backEnd->FullCacheFolderName(), TempFolder() + u"unit_edge/EdgeCache");
  EXPECT_TRUE(backEnd->GetAutoClearCache());
  EXPECT_TRUE(backEnd->GetEnableAcceleratorKeys());
  EXPECT_FALSE(backEnd->GetExternalBrowser());
}

TEST(WinWebBrowser, FullCacheFolderIsRecomputedFromEitherInput) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    String expected;
  };
  const Case cases[] = {
      {u"/data/cache", u"Profile", u"/data/cache/Profile"},
      {u"/data/cache/", u"Profile", u"/data/cache/Profile"},
      // An empty name falls back to the program's base name.
      {u"/data/cache", u"", u"/data/cache/unit_edge"},
  };
  ComPtr<TVuvWinWebBrowser> backEnd(new TVuvWinWebBrowser(nullptr));
  // One back end serves all rows, so each pass also shows that the full name follows the latest
  // setters. The delimiter is added only where it is missing: "/data/cache" and "/data/cache/"
  // both give "/data/cache/Profile".
  for (const Case& c : cases) {
    backEnd->SetCacheFolder(c.folder);
    backEnd->SetCacheFolderName(c.name);
    EXPECT_EQ(backEnd->FullCacheFolderName(), c.expected) << runtime::ToUtf8(c.folder);
    // The getters return the inputs as they were set: a trailing delimiter stays and an empty name
    // stays empty, although the joined name above is normalised.
    EXPECT_EQ(backEnd->GetCacheFolder(), c.folder);
    EXPECT_EQ(backEnd->GetCacheFolderName(), c.name);
  }
  backEnd->SetAutoClearCache(false);
  EXPECT_FALSE(backEnd->GetAutoClearCache());
}

TEST(WinWebBrowser, WithoutAnEngineEveryOperationIsHarmlessAndQueriesAreEmpty) {
  ComPtr<TVuvWinWebBrowser> backEnd(new TVuvWinWebBrowser(nullptr));
  // Writes that need the engine are lost; stored values stay readable.
  backEnd->SetUserAgent(u"agent");
  backEnd->SetEnableContextMenu(true);
  backEnd->SetEnableShowDebugConsole(true);
  backEnd->SetAllowExternalDrop(true);
  backEnd->SetURL(u"http://127.0.0.1/stored");
  // This flag starts out true, so only a change to false lets the later read tell a stored value
  // from the default.
  backEnd->SetEnableAcceleratorKeys(false);
  backEnd->Navigate(u"http://127.0.0.1/");
  backEnd->Navigate();
  backEnd->LoadHTML(u"<p>x</p>");
  backEnd->LoadFile(u"/tmp/x.html");
  backEnd->GoBack();
  backEnd->GoForward();
  backEnd->Reload();
  backEnd->StopLoading();
  backEnd->Initialize();
  backEnd->UpdateBounds();
  backEnd->UpdateVisible();
  backEnd->BeforeChangeParent();
  backEnd->SetFocus();
  backEnd->CaptureScreenShot();
  backEnd->ClearCache();
  backEnd->ShowDebugConsole();
  backEnd->Print();
  backEnd->PrintToPDF(u"/tmp/none.pdf");
  backEnd->ExecuteJavaScript(u"1", [](const String&) { FAIL() << "no engine, no result"; }, {});
  backEnd->CloseForm();  // no control: nothing to raise
  backEnd->DeInitialize();

  EXPECT_EQ(backEnd->GetUserAgent(), u"");
  EXPECT_FALSE(backEnd->GetEnableContextMenu());
  EXPECT_FALSE(backEnd->GetEnableShowDebugConsole());
  EXPECT_FALSE(backEnd->GetAllowExternalDrop());
  EXPECT_FALSE(backEnd->GetEnableScript());
  // Navigate was given a different address above, and the stored one is still reported.
  EXPECT_EQ(backEnd->GetURL(), u"http://127.0.0.1/stored");
  EXPECT_FALSE(backEnd->GetEnableAcceleratorKeys());
  EXPECT_FALSE(backEnd->CanGoBack());
  EXPECT_FALSE(backEnd->CanGoForward());
  EXPECT_FALSE(backEnd->IsFMXBrowser());
  EXPECT_FALSE(backEnd->ReservedQuery());
  EXPECT_EQ(backEnd->NativeEnvironment(), nullptr);
  EXPECT_EQ(backEnd->NativeBrowser(), nullptr);
  ComPtr<IInterface> instance;
  backEnd->GetWebBrowserInstance(instance);
  EXPECT_FALSE(instance);
  EXPECT_EQ(backEnd->GetDocumentTitle(), u"");
  EXPECT_FALSE(backEnd->GetContainsFullScreenElement());
  EXPECT_EQ(backEnd->GetParentWindow(), HWND{0});
  EXPECT_EQ(backEnd->GetBrowserVersion(), u"");
  EXPECT_EQ(backEnd->GetUserDataFolder(), u"");
}

TEST(WinWebBrowser, AnswersItsInterfacesInTheBackEndOrder) {
  ComPtr<IVuvCustomWebBrowser> main(new TVuvWinWebBrowser(nullptr));
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserVirtualHosting>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserInfo>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserEdge>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserContextMenu>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserPrint>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserCookies>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserSettings>());
  EXPECT_TRUE(main.As<IVuvCustomWebBrowserEx>());
  EXPECT_FALSE(main.As<IVuvWebBrowserService>());
  // IUnknown is the first listed interface: virtual hosting.
  ComPtr<IUnknown> unknown = main.As<IUnknown>();
  ComPtr<IVuvCustomWebBrowserVirtualHosting> hosting = main.As<IVuvCustomWebBrowserVirtualHosting>();
  // The two pointers have different static types, so they are compared as plain addresses.
  EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(hosting.Get()));
}

TEST(WebBrowserUnits, RegisterTheServiceAtStartUpAndRemoveItAtShutdown) {
  {
    // The block bounds the scope: leaving it runs the shutdown whose effects are checked after the
    // brace.
    TUnitScope units(WebBrowserUnits());
    ASSERT_NE(TVuvWebBrowserPlatformServices::Current(), nullptr);
    EXPECT_TRUE(TVuvWebBrowserPlatformServices::Current()->SupportsPlatformService(IVuvWebBrowserService::IID));
    ASSERT_TRUE(WinWebBrowserService);

    auto* browser = new TVuvWebBrowser(nullptr);
    ASSERT_NE(browser->WebBrowser(), nullptr);
    auto* backEnd = dynamic_cast<TVuvWinWebBrowser*>(browser->WebBrowser());
    ASSERT_NE(backEnd, nullptr);
    EXPECT_EQ(backEnd->WebControl(), browser);
    // The control and the service each hold one reference.
    EXPECT_EQ(backEnd->RefCount(), 2u);
    // The control goes while the service is still registered.
    browser->Free();
  }
  // After shutdown the registry is gone and stays gone.
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current(), nullptr);
  EXPECT_FALSE(WinWebBrowserService);
  // A control can still be built after shutdown, but its back end is null.
  auto* orphan = new TVuvWebBrowser(nullptr);
  EXPECT_EQ(orphan->WebBrowser(), nullptr);
  orphan->Free();
}

TEST(WebBrowserUnits, KeepAServiceThatWasRegisteredFirst) {
  TUnitScope units(WebBrowserUnits());
  // Holding a reference keeps the first service alive, so a replacement could not reuse its
  // address and pass the comparison below by chance.
  ComPtr<IVuvWebBrowserService> first = WinWebBrowserService;
  // A second registration finds the first service and keeps it.
  RegisterWebBrowserService();
  EXPECT_EQ(WinWebBrowserService.Get(), first.Get());
  EXPECT_EQ(TVuvWebBrowserPlatformServices::Current()->Count(), 1);
}

}  // namespace
