// Bringing the engine up for a control: the environment's options, the
// controller's registrations in order, the first page, and what happens when
// a step fails or arrives too late.

#include <string>
#include <vector>

#include "browser/settings/web_browser_settings.h"
#include "edge/sinks/sinks.h"
#include "tests/unit/edge/edge_fixture.h"
#include "vcl/classes/strings.h"

namespace edge_test {
namespace {

// Each of the console capture's two subscriptions, made at every start.
const std::string kConsoleRegistration =
    "ICoreWebView2DevToolsProtocolEventReceiver::add_DevToolsProtocolEventReceived";

using fake_engine::Engine;
using fake_engine::FailTimes;
using fake_engine::FailWhen;

// Written the way the fake engine records the call, so one string serves to count it, look it up
// and make it fail.
constexpr const char* kCreateController = "ICoreWebView2Environment::CreateCoreWebView2Controller";

using EngineStart = EdgeTest;

// Runs one whole start for each engine version case and reads the order of events from the fake's
// call log. The registrations are compared as a list, so a missing, repeated or swapped one fails
// the test. The steps after them are then checked by their distance from the last registration.
TEST_F(EngineStart, RegistersInOrderThenShowsTheBuiltInPageAndReportsReadyOnce) {
  for (const EngineVersionCase& c : EngineVersionCases()) {
    SCOPED_TRACE(c.name);
    Engine local;  // the current engine while it lives
    // A case may name one interface that this engine refuses. The start must still succeed, and
    // only the case's versionedEvents are then expected on top of the unversioned registrations.
    if (c.lacked) local.FailQueryInterface(*c.lacked);
    TForm* form = NewForm();
    TVuvWebBrowser* browser = NewBrowser(form);
    browser->SetBounds(10, 20, 400, 300);
    int initialized = 0;
    std::size_t callsWhenReady = 0;
    browser->OnInitialized = [&](TObject* Sender) {
      EXPECT_EQ(Sender, browser);
      ++initialized;
      // The length of the log at this moment dates the event against the engine calls. It is
      // compared below with the position of the last start step.
      callsWhenReady = local.Calls().size();
    };
    browser->SetParent(form);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    ASSERT_TRUE(WaitStarted(backEnd));

    std::vector<std::string> expected = kUnversionedRegistrations;
    for (const std::string& event : c.versionedEvents) expected.push_back(WithVerb(event, "add_"));
    // Then the console capture's two, once the control hears it is ready.
    expected.insert(expected.end(), 2, kConsoleRegistration);
    EXPECT_EQ(CallNames(local, "::add_"), expected);
    EXPECT_EQ(backEnd->WebViewVersion(), c.version);

    // The controller belongs to the control's window.
    ASSERT_EQ(local.CallCount(kCreateController), 1u);
    EXPECT_EQ(local.LastCall(kCreateController)->args.at(0), std::to_string(browser->WindowHandle()));

    // After the registrations: shown, placed, the built-in page, the stored
    // address (empty), visibility again.
    const std::vector<fake_engine::Call>& calls = local.Calls();
    // Index of the last registration made before the view is shown. The console capture's two are
    // skipped because they come only after the ready event; counting them would move the starting
    // point past the steps to be checked.
    std::size_t lastAdd = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name.find("::add_") != std::string::npos && calls[i].name != kConsoleRegistration) lastAdd = i;
    }
    // Five steps follow index lastAdd, so the log needs at least lastAdd + 6 entries: with lastAdd
    // at 30 they sit at 31 to 35, which takes 36 entries. Stopping here keeps the indexing below
    // inside the vector.
    ASSERT_GE(calls.size(), lastAdd + 6);
    // The control stands at 10,20 on its form, yet the view is placed at 0,0: the controller's
    // parent is the control's own window, so only the 400 by 300 size carries over.
    const std::vector<std::pair<std::string, std::string>> after = {
        {"ICoreWebView2Controller::put_IsVisible", "true"},
        {"ICoreWebView2Controller::put_Bounds", "0,0,400,300"},
        {"ICoreWebView2::NavigateToString", ""},
        {"ICoreWebView2::Navigate", ""},
        {"ICoreWebView2Controller::put_IsVisible", "true"},
    };
    for (std::size_t i = 0; i < after.size(); ++i) {
      const fake_engine::Call& call = calls[lastAdd + 1 + i];
      EXPECT_EQ(call.name, after[i].first) << "step " << i;
      // The argument of this call is the whole page, so it is left out of the exact comparison and
      // searched for its heading below.
      if (call.name != "ICoreWebView2::NavigateToString") {
        EXPECT_EQ(call.args.at(0), after[i].second) << "step " << i;
      }
    }
    // Third step after the last registration, the entry at index 2 of the table above.
    const fake_engine::Call& page = calls[lastAdd + 3];
    EXPECT_NE(page.args.at(0).find("Edge Chromium 7.7.7.7 is successfully initialized!"), std::string::npos);

    EXPECT_EQ(initialized, 1);
    // A count above lastAdd + 5 means the entry at index lastAdd + 5, the second put_IsVisible,
    // was already in the log when the event fired.
    EXPECT_GT(callsWhenReady, lastAdd + 5) << "ready only after the view is up";
    EXPECT_TRUE(browser->Initialized());
    EXPECT_FALSE(backEnd->IsInitializing());
    EXPECT_FALSE(backEnd->HasError());
    EXPECT_TRUE(window->messages.empty());
    // The form goes and the queue is pumped while this case's engine is still the current one, so
    // the next case does not meet this one's leftovers.
    FreeNow(form);
    PumpPending();
  }
}

TEST_F(EngineStart, AStoredAddressIsNavigatedAfterTheBuiltInPage) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  // Set before the control has a parent, and so before the engine is asked for: the address can
  // only be stored now and used once the view exists.
  browser->SetURL(u"http://site/start");
  browser->SetParent(form);
  ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
  const std::vector<std::string> navigations = Names("::Navigate");
  // The search text also matches NavigateToString, so the two entries are the built-in page and
  // then the stored address.
  ASSERT_EQ(navigations.size(), 2u);
  EXPECT_EQ(navigations[0], "ICoreWebView2::NavigateToString");
  EXPECT_EQ(engine.LastCall("ICoreWebView2::Navigate")->args.at(0), "http://site/start");
}

// Checks the five arguments of the environment's creation call in order: runtime folder, user data
// folder, browser arguments, language and target version. No case lets the creation complete
// before its control is freed.
TEST_F(EngineStart, TheEnvironmentGetsTheSettingsTheFolderAndTheTargetVersion) {
  const String existingRuntime = cacheRoot + u"/runtime";
  // The folder has to exist on disk: an existing runtime folder is handed on, while a missing one
  // is expected to reach the engine as null, just like an empty setting.
  ASSERT_TRUE(runtime::ForceDirectories(existingRuntime));
  struct Case {
    const char* name;
    std::vector<String> lines;
    String language;
    String browserFolder;
    std::string arguments;
    std::string folderArgument;
  };
  const Case cases[] = {
      {"nothing set", {}, u"", u"", "", "null"},
      {"two lines and a language", {u"--a", u"--b=1"}, u"de-DE", u"", "--a --b=1 ", "null"},
      {"one line", {u"--only"}, u"", u"", "--only ", "null"},
      {"an existing runtime folder", {}, u"", existingRuntime, "", runtime::ToUtf8(existingRuntime)},
      {"a missing runtime folder", {}, u"", cacheRoot + u"/missing", "", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's engine, so the log is emptied for the count of one below to
    // hold each time.
    engine.ClearCalls();
    // This setting belongs to the host and not to the control, so every case writes it, even when
    // empty, and does not inherit the previous case's folder.
    engine_host::BrowserExecutableFolder = c.browserFolder;
    // The name given here returns as the last part of the expected user data folder, cacheRoot
    // plus /Options.
    TVuvWebBrowser* browser = NewBrowser(nullptr, u"Options");
    // Each line is expected to be followed by one space, the last one included: --a and --b=1
    // become "--a --b=1 " with a trailing space.
    for (const String& line : c.lines) browser->GetSettings()->GetAdditionalBrowserArguments()->Add(line);
    browser->GetSettings()->SetLanguage(c.language);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    // The control has no parent, so the start is asked for directly instead of coming from
    // SetParent.
    backEnd->Initialize();
    EXPECT_TRUE(backEnd->IsInitializing());
    ASSERT_EQ(engine.CallCount(kCreate), 1u);
    const std::vector<std::string> expected = {c.folderArgument, runtime::ToUtf8(cacheRoot + u"/Options"),
                                               c.arguments, runtime::ToUtf8(c.language), "90.0.0.0"};
    EXPECT_EQ(engine.LastCall(kCreate)->args, expected);
    // Gone before its completion runs: the completion finds nobody.
    FreeNow(browser);
    PumpPending();
  }
}

// Nothing is pumped here, so the first creation stays pending throughout. The back end's
// Initialize, its UpdateVisible and the control's own Initialize must all leave it at one creation
// call.
TEST_F(EngineStart, InitializeWhileTheEnvironmentIsPendingDoesNothing) {
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  backEnd->Initialize();
  ASSERT_TRUE(backEnd->IsInitializing());
  backEnd->Initialize();
  backEnd->UpdateVisible();
  browser->Initialize();
  EXPECT_EQ(engine.CallCount(kCreate), 1u);
  EXPECT_TRUE(window->messages.empty());
}

// Both failures come after the environment has arrived. They show no message box but raise
// OnInitializationFailed once, and they leave the back end free to start again.
TEST_F(EngineStart, AFailedControllerStepRegistersNothingAndSaysNothing) {
  struct Case {
    const char* name;
    const char* failing;
    FailWhen when;
    // Whether the back end still holds a controller after the failure: not when its creation
    // failed, but yes when it arrived and only its web view could not be had.
    bool controllerHeld;
  };
  const Case cases[] = {
      {"the controller's completion fails", kCreateController, FailWhen::InCompletion, false},
      {"the controller has no web view", "ICoreWebView2Controller::get_CoreWebView2", FailWhen::AtOnce, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine local;
    // The failure stays in force until StopFailing below, so the first start cannot get past it by
    // a repeated call.
    local.FailCall(c.failing, E_FAIL, FailTimes::Always, c.when);
    TForm* form = NewForm();
    TVuvWebBrowser* browser = NewBrowser(form);
    int initialized = 0;
    int failed = 0;
    browser->OnInitialized = [&](TObject*) { ++initialized; };
    browser->OnInitializationFailed = [&](TObject*, HRESULT) { ++failed; };
    browser->SetParent(form);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    // Waits for the end of the attempt and not for a successful start, which this case never
    // reaches.
    ASSERT_TRUE(PumpUntil([&] { return !backEnd->IsInitializing(); }));
    PumpPending();
    EXPECT_TRUE(backEnd->HasError());
    EXPECT_EQ(backEnd->WebBrowserWebView2(), nullptr);
    EXPECT_EQ(backEnd->WebBrowserController() != nullptr, c.controllerHeld);
    EXPECT_TRUE(CallNames(local, "::add_").empty());
    EXPECT_EQ(local.CallCount("ICoreWebView2::NavigateToString"), 0u);
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(window->messages.empty());
    // Nothing is pending any more: the next Initialize starts over.
    local.StopFailing(c.failing);
    backEnd->Initialize();
    // The count includes the first attempt's call. Two shows that the retry asks for a new
    // environment and does not go on with the one it already had.
    EXPECT_EQ(local.CallCount(kCreate), 2u);
    EXPECT_TRUE(WaitStarted(backEnd));
    FreeNow(form);
    PumpPending();
  }
}

TEST_F(EngineStart, ShowingAHiddenControlStartsTheEngine) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetVisible(false);
  // With creation failing, joining the form cannot leave a start pending. The steps below thus
  // begin from a back end that is neither running nor starting.
  engine.FailCall(kCreate, E_FAIL);
  browser->SetParent(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  ASSERT_FALSE(backEnd->IsInitializing());
  engine.StopFailing(kCreate);
  // Messages and calls from the setup are dropped, so the counts below belong to the visibility
  // changes alone.
  window->messages.clear();
  engine.ClearCalls();

  // Hidden, the engine is not asked for.
  backEnd->UpdateVisible();
  EXPECT_EQ(engine.CallCount(kCreate), 0u);

  browser->SetVisible(true);
  // Counted before anything is pumped: the creation call is made inside SetVisible itself, and
  // only its completion comes later.
  EXPECT_EQ(engine.CallCount(kCreate), 1u);
  ASSERT_TRUE(WaitStarted(backEnd));
  EXPECT_EQ(engine.LastController()->visible, TRUE);

  // Running: visibility only follows the control.
  engine.ClearCalls();
  browser->SetVisible(false);
  EXPECT_EQ(engine.LastController()->visible, FALSE);
  browser->SetVisible(true);
  EXPECT_EQ(engine.LastController()->visible, TRUE);
  EXPECT_EQ(engine.CallCount(kCreate), 0u);
  // Hiding and showing a running view must not move it to another window either; only its visible
  // flag changes.
  EXPECT_EQ(engine.CallCount("ICoreWebView2Controller::put_ParentWindow"), 0u);
}

TEST_F(EngineStart, AControlOnAFormNotYetShownStartsWhenItsEnvironmentArrives) {
  // A form made now and shown later, as a program's second form is.
  TForm* form = NewForm(/*show=*/false);
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetParent(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  ASSERT_TRUE(backEnd->IsInitializing());
  // Ends on either outcome, so a failed start is reported by the next check instead of running
  // into the wait's limit.
  ASSERT_TRUE(PumpUntil([&] { return backEnd->WebBrowserController() || backEnd->HasError(); }));
  ASSERT_FALSE(backEnd->HasError()) << "the environment was dropped";
  EXPECT_TRUE(WaitStarted(backEnd));
  EXPECT_EQ(engine.CallCount(kCreateController), 1u);
  // The form is shown only after the start is complete, which proves that the start did not depend
  // on it.
  form->Show();
  PumpPending();
  EXPECT_TRUE(browser->Initialized());
}

// Frees the form at two points of the start, each with one completion still to come, then pumps.
// The late completion must register nothing, load no page and show no message.
TEST_F(EngineStart, ACompletionArrivingAfterItsBackEndIsGoneIsDropped) {
  struct Case {
    const char* name;
    // Pumps until the completion of interest is the next to arrive.
    std::function<bool(Engine&)> waitFor;
  };
  const Case cases[] = {
      {"the environment's", [](Engine&) { return true; }},
      {"the controller's", [](Engine& e) { return PumpUntil([&] { return e.CallCount(kCreateController) == 1; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine local;
    TForm* form = NewForm();
    TVuvWebBrowser* browser = NewBrowser(form);
    browser->SetParent(form);
    ASSERT_TRUE(c.waitFor(local));
    // Takes the control and its back end away while the engine still holds the completion handler.
    FreeNow(form);
    EXPECT_TRUE(PumpPending());
    EXPECT_TRUE(CallNames(local, "::add_").empty());
    EXPECT_EQ(local.CallCount("ICoreWebView2::NavigateToString"), 0u);
    EXPECT_TRUE(window->messages.empty());
  }
}

// Calls the two completion handlers by hand with a link whose back end has already ended, so the
// result does not depend on the order of queued messages.
TEST_F(EngineStart, TheCallbacksOfABackEndThatIsGoneAnswerWithoutTouchingIt) {
  TVuvWinWebBrowserLink link;
  {
    // Holds the back end only for this block. The link copied out of it outlives the block.
    ComPtr<TVuvWinWebBrowser> backEnd(new TVuvWinWebBrowser(nullptr));
    link = backEnd->Link();
  }
  ASSERT_TRUE(link);
  // The link itself stays valid, but what it points to has been cleared. This is how a handler can
  // tell that its back end is gone.
  EXPECT_EQ(*link, nullptr);
  ComPtr<fake_engine::Environment> environment = engine.MakeEnvironment();
  ComPtr<fake_engine::Controller> controller = engine.MakeController();
  // Drops whatever making the two fake objects may have logged, so the last check sees only what
  // the handlers ask for.
  engine.ClearCalls();
  ComPtr<TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environmentDone(
      new TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(link));
  ComPtr<TCoreWebView2CreateCoreWebView2ControllerCompletedHandler> controllerDone(
      new TCoreWebView2CreateCoreWebView2ControllerCompletedHandler(link));
  EXPECT_EQ(environmentDone->Invoke(S_OK, environment.Get()), S_FALSE);
  EXPECT_EQ(controllerDone->Invoke(S_OK, controller.Get()), S_FALSE);
  EXPECT_TRUE(engine.Calls().empty()) << "nothing was asked of the engine";
}

// Through the fake built as the loader library, found through the loader
// folder as a program finds the real one.
class EngineStartThroughTheLoaderLibrary : public EdgeTest {
 protected:
  void ConfigureLoaderFolder() override {
    // The macro holds the path of the library file, while the host setting takes a folder, so the
    // file name is cut off.
    engine_host::LoaderFolder = runtime::ExtractFilePath(runtime::FromUtf8(VUV_FAKE_LOADER_PATH));
  }
  void ConfigureHost() override { engine_host::SilentInitErrors = false; }
};

TEST_F(EngineStartThroughTheLoaderLibrary, StartsAndNamesTheInstalledVersion) {
  ASSERT_TRUE(engine_host::LoaderLoaded);
  ASSERT_NE(engine_host::CreateEnvironmentWithOptions, nullptr);
  EXPECT_EQ(engine_host::AvailableBrowserVersion, u"1.2.3.4");
  // The loaded library has its own engine, separate from the one linked into this program. Its
  // exported function is the way to reach that engine's log.
  auto instance = reinterpret_cast<fake_engine::FakeEngineInstanceFunc>(
      GetProcAddress(engine_host::LoaderModule, fake_engine::kFakeEngineInstanceExport));
  ASSERT_NE(instance, nullptr);
  Engine& library = *instance();
  library.ClearCalls();

  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetParent(form);
  ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
  EXPECT_EQ(engine.Calls().size(), 0u) << "the program's own fake is not the one loaded";
  const fake_engine::Call* page = library.LastCall("ICoreWebView2::NavigateToString");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->args.at(0).find("Edge Chromium 1.2.3.4 is successfully initialized!"), std::string::npos);
  FreeNow(form);
  PumpPending();
  // The library's engine is not a local of this test and does not end with it, so its log is
  // emptied by hand.
  library.ClearCalls();
}

}  // namespace
}  // namespace edge_test
