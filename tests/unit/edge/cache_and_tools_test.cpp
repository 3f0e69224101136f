// Virtual host mappings and the engine's tool windows through the control
// and the back end, on the fake engine.

#include <string>

#include "browser/models/virtual_host.h"
#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

using CacheAndTools = EdgeTest;

// Each kind is paired with the text the fake engine records for it, so akDenyCors has to arrive as
// 2. The mixed case of App.Test is deliberate: a host name folded to lower case on the way would
// fail the comparison.
TEST_F(CacheAndTools, VirtualHostMappingsReachTheEngineUnchanged) {
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  struct Case {
    TVuvWebBrowserHostResourceAccessKind kind;
    const char* value;
  } cases[] = {{akDeny, "0"}, {akAllow, "1"}, {akDenyCors, "2"}};
  for (const Case& c : cases) {
    // Emptying the record in each round means LastCall can find only this round's mapping, not a
    // leftover from the previous kind.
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

// The flag is stored and read back, yet it does not gate the calls: with true and with false the
// same two requests are expected, in this order.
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

// Without a parent no view is created, although the back end object already exists and answers
// false. All four calls must then return quietly, leaving no recorded name that matches
// ICoreWebView2.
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
