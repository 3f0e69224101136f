// Taking the engine down: the order of the removals, what is let go and what
// is kept, and the full restart a new window of the control brings.

#include <string>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

using fake_engine::Engine;

// The order is part of the expectation, since the test compares the whole list of recorded calls.
// Events that depend on the engine's version are not in here: they are added per case, after these
// and before the controller's part. A newly handled event belongs here or there, and in
// AnyHandlerLeft too.
const std::vector<std::string> kWebViewRemovals = {
    "ICoreWebView2::remove_NavigationStarting",
    "ICoreWebView2::remove_NavigationCompleted",
    "ICoreWebView2::remove_ContentLoading",
    "ICoreWebView2::remove_ContainsFullScreenElementChanged",
    "ICoreWebView2::remove_DocumentTitleChanged",
    "ICoreWebView2::remove_FrameNavigationStarting",
    "ICoreWebView2::remove_FrameNavigationCompleted",
    "ICoreWebView2::remove_HistoryChanged",
    "ICoreWebView2::remove_NewWindowRequested",
    "ICoreWebView2::remove_PermissionRequested",
    "ICoreWebView2::remove_ProcessFailed",
    "ICoreWebView2::remove_ScriptDialogOpening",
    "ICoreWebView2::remove_SourceChanged",
    "ICoreWebView2::remove_WebMessageReceived",
    "ICoreWebView2::remove_WebResourceRequested",
    "ICoreWebView2::remove_WindowCloseRequested",
};

// The view is hidden first and Close comes last, because the handler removals before it still need
// a controller that is open.
const std::vector<std::string> kControllerTeardown = {
    "ICoreWebView2Controller::put_IsVisible",
    "ICoreWebView2Controller::remove_AcceleratorKeyPressed",
    "ICoreWebView2Controller::remove_GotFocus",
    "ICoreWebView2Controller::remove_LostFocus",
    "ICoreWebView2Controller::remove_ZoomFactorChanged",
    "ICoreWebView2Controller::Close",
};

// Every handler the back end registered with this view and controller.
bool AnyHandlerLeft(const fake_engine::WebView& v, const fake_engine::Controller& c) {
  // This includes the three version-dependent events, which the fixed removal list leaves out. On
  // a view that lacks such a version its handler list is simply empty and does not affect the
  // answer.
  return !v.navigationStarting.Empty() || !v.navigationCompleted.Empty() || !v.contentLoading.Empty() ||
         !v.containsFullScreenElementChanged.Empty() || !v.documentTitleChanged.Empty() ||
         !v.frameNavigationStarting.Empty() || !v.frameNavigationCompleted.Empty() || !v.historyChanged.Empty() ||
         !v.newWindowRequested.Empty() || !v.permissionRequested.Empty() || !v.processFailed.Empty() ||
         !v.scriptDialogOpening.Empty() || !v.sourceChanged.Empty() || !v.webMessageReceived.Empty() ||
         !v.webResourceRequested.Empty() || !v.windowCloseRequested.Empty() || !v.domContentLoaded.Empty() ||
         !v.downloadStarting.Empty() || !v.contextMenuRequested.Empty() || !c.acceleratorKeyPressed.Empty() ||
         !c.gotFocus.Empty() || !c.lostFocus.Empty() || !c.zoomFactorChanged.Empty();
}

using Teardown = EdgeTest;

// Runs the same teardown for each engine version case. When an interface is refused, its event is
// neither registered nor removed, so the expected list shrinks with versionedEvents.
TEST_F(Teardown, RemovesWhatWasRegisteredInOrderThenClosesAndLetsGo) {
  for (const EngineVersionCase& c : EngineVersionCases()) {
    SCOPED_TRACE(c.name);
    Engine local;
    if (c.lacked) local.FailQueryInterface(*c.lacked);
    TForm* form = NewForm();
    TVuvWinWebBrowser* backEnd = BackEndOf(StartedBrowser(form));
    // These references keep the controller and view alive after the back end drops its own, so
    // that their handler lists and closed state can still be inspected.
    ComPtr<fake_engine::Controller> controller = local.LastController();
    ComPtr<fake_engine::WebView> webView = local.LastWebView();
    ASSERT_TRUE(controller && webView);
    // Without this the check after teardown could pass simply because nothing had ever been
    // registered.
    ASSERT_TRUE(AnyHandlerLeft(*webView, *controller));
    local.ClearCalls();

    backEnd->DeInitialize();

    std::vector<std::string> expected = kWebViewRemovals;
    // Each versioned event name is turned into the name of its removal and goes between the view's
    // and the controller's calls.
    for (const std::string& event : c.versionedEvents) expected.push_back(WithVerb(event, "remove_"));
    expected.insert(expected.end(), kControllerTeardown.begin(), kControllerTeardown.end());
    EXPECT_EQ(CallNames(local, "ICoreWebView2"), expected);
    EXPECT_EQ(local.CallsNamed("ICoreWebView2Controller::put_IsVisible").at(0).args.at(0), "false");
    EXPECT_FALSE(AnyHandlerLeft(*webView, *controller)) << "each removal used its registration's token";
    EXPECT_TRUE(controller->closed());

    EXPECT_EQ(backEnd->WebBrowserController(), nullptr);
    EXPECT_EQ(backEnd->WebBrowserWebView2(), nullptr);
    EXPECT_EQ(backEnd->WebBrowserEnvironment(), nullptr);
    EXPECT_FALSE(backEnd->IsInitializing());
    EXPECT_FALSE(backEnd->HasError());

    // Nothing of the engine stays alive once the test lets go of it too.
    controller.Reset();
    webView.Reset();
    PumpPending();
    // The engine reports only objects that are still alive, so a reference left behind in the back
    // end or in a handler would show here as a non-null result. The pump before it lets pending
    // work drop what it holds.
    EXPECT_FALSE(local.LastController());
    EXPECT_FALSE(local.LastWebView());
    EXPECT_FALSE(local.LastEnvironment());
    FreeNow(form);
    PumpPending();
  }
}

// Taking down an engine that never came up leaves the flags alone: IsInitializing stays true in
// both cases and HasError keeps its value. After a complete start, as in the test above, both are
// false.
TEST_F(Teardown, KeepsTheStartUpStateItHad) {
  struct Case {
    const char* name;
    bool failCompletion;
  };
  for (const Case& c : {Case{"while the environment is pending", false}, Case{"after a failed completion", true}}) {
    SCOPED_TRACE(c.name);
    Engine local;
    if (c.failCompletion) {
      // The failure arrives in the completion and not from the call itself, so Initialize returns
      // normally and HasError turns true only once messages are pumped.
      local.FailCall(kCreate, E_FAIL, fake_engine::FailTimes::Always, fake_engine::FailWhen::InCompletion);
    }
    TVuvWebBrowser* browser = NewBrowser(nullptr);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    // In the first case nothing is pumped after this, so the environment is still outstanding when
    // DeInitialize runs.
    backEnd->Initialize();
    if (c.failCompletion) {
      ASSERT_TRUE(PumpUntil([&] { return backEnd->HasError(); }));
    }
    backEnd->DeInitialize();
    EXPECT_TRUE(backEnd->IsInitializing());
    EXPECT_EQ(backEnd->HasError(), c.failCompletion);
    FreeNow(browser);
    PumpPending();
  }
}

TEST_F(Teardown, ANewWindowRestartsTheEngineWithItsUserDataDeletedInBetween) {
  // Watches the folder as each creation sees it.
  static std::vector<bool> folderThere;
  // Static, so that the lambda can reach it without a capture; it outlives the test, so a repeated
  // run has to begin with an empty list.
  folderThere.clear();
  // Stands in front of the fake's own creation function: it looks at the folder first and then
  // passes the arguments on unchanged.
  engine_host::CreateEnvironmentWithOptions = [](LPCWSTR runtimeFolder, LPCWSTR userData,
                                                  ICoreWebView2EnvironmentOptions* options,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    // The folder itself is there again: it is claimed before the engine gets it.
    folderThere.push_back(runtime::DirectoryExists(runtime::FromWStr(userData) + u"/Default"));
    return fake_engine::CreateCoreWebView2EnvironmentWithOptions(runtimeFolder, userData, options, done);
  };
  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  int initialized = 0;
  // Set before SetParent starts the engine; otherwise the first start would go uncounted and the
  // final 2 would not be reached.
  browser->OnInitialized = [&](TObject*) { ++initialized; };
  browser->SetParent(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  ASSERT_TRUE(WaitStarted(backEnd));
  ASSERT_EQ(initialized, 1);
  // The engine keeps its profile there.
  ASSERT_TRUE(runtime::ForceDirectories(backEnd->FullCacheFolderName() + u"/Default"));
  // Holding the old objects does more than allow comparison: while they live, no new object can
  // get the same address, so the pointer checks below cannot be misled by reused memory.
  ComPtr<fake_engine::Environment> oldEnvironment = engine.LastEnvironment();
  ComPtr<fake_engine::Controller> oldController = engine.LastController();
  ComPtr<fake_engine::WebView> oldWebView = engine.LastWebView();
  // Forgets the creation from the first start, so the list can only describe the restart.
  folderThere.clear();
  engine.ClearCalls();

  browser->RecreateWnd();

  EXPECT_TRUE(oldController->closed());
  EXPECT_FALSE(AnyHandlerLeft(*oldWebView, *oldController));
  // Exactly one entry, before any pumping: RecreateWnd itself tears down, deletes the folder's
  // content and asks for the new environment.
  EXPECT_EQ(folderThere, std::vector<bool>{false}) << "deleted before the new environment is asked for";
  ASSERT_TRUE(WaitStarted(backEnd));
  EXPECT_NE(engine.LastEnvironment().Get(), oldEnvironment.Get());
  EXPECT_NE(engine.LastController().Get(), oldController.Get());
  EXPECT_NE(engine.LastWebView().Get(), oldWebView.Get());
  EXPECT_EQ(backEnd->WebBrowserController(), engine.LastController().Get());
  // The control has a new window handle after the re-creation, and the new controller must be
  // attached to that one.
  EXPECT_EQ(engine.LastController()->parentWindow, browser->WindowHandle());
  // The versioned three and the console capture's two.
  EXPECT_EQ(CallNames(engine, "::add_").size(), kUnversionedRegistrations.size() + 3 + 2);
  EXPECT_EQ(initialized, 2);
}

}  // namespace
}  // namespace edge_test
