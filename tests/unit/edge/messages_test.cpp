// What the user is told when the engine cannot start, and when nothing is
// said: silenced by the host, in the designer, or when the failure arrives
// later with the environment's completion (the host's program still hears of
// every failed start through OnInitializationFailed).

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

using fake_engine::Engine;
using fake_engine::FailTimes;
using fake_engine::FailWhen;

// A loader whose environment creation completes, with a failure, before it
// returns; what it returns is the test's.
HRESULT inlineCallResult = S_OK;
int inlineCalls = 0;
// Stands in for the loader's creation function and ignores the folders and options. The back end's
// completion handler runs while its own creation call has not yet returned, an order that the fake
// engine's queued completions do not produce.
HRESULT CreateCompletingInline(LPCWSTR, LPCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ++inlineCalls;
  handler->Invoke(E_FAIL, nullptr);
  return inlineCallResult;
}

// One way for the start to fail. The arrange step is run after the host has been configured and
// before the control is made.
struct MessageCase {
  const char* name;
  std::function<void(Engine&)> arrange;
  // More than one call shows whether the message is repeated on a further attempt.
  int initializeCalls;
  std::vector<String> shown;  // when not silenced
};

std::vector<MessageCase> MessageCases() {
  return {
      {"no loader",
       [](Engine&) {
         // Both are cleared together, as when no library was found. With LoaderLoaded left true
         // and only the function missing, the other message is expected, as the next case shows.
         engine_host::LoaderLoaded = false;
         engine_host::CreateEnvironmentWithOptions = nullptr;
       },
       2,
       {kMessageA, kMessageA}},
      {"a loader without the environment export",
       [](Engine&) { engine_host::CreateEnvironmentWithOptions = nullptr; }, 1, {kMessageB}},
      {"the creation call fails", [](Engine& e) { e.FailCall(kCreate, E_FAIL); }, 1, {kMessageB}},
      {"the completion fails inside the call, which succeeds",
       [](Engine&) {
         // The result is shared by the two inline cases, so each of them sets it before use.
         inlineCallResult = S_OK;
         engine_host::CreateEnvironmentWithOptions = &CreateCompletingInline;
       },
       1,
       {kMessageB}},
      {"the completion fails inside the call, which fails too",
       [](Engine&) {
         // The failed completion and the failed return value are each reported, hence two messages
         // from a single Initialize. With S_OK returned, only the completion's message remains.
         inlineCallResult = E_FAIL;
         engine_host::CreateEnvironmentWithOptions = &CreateCompletingInline;
       },
       1,
       {kMessageB, kMessageB}},
  };
}

using InitMessages = EdgeTest;

// Runs the whole table twice, first with messages on and then silenced. The silenced round expects
// an empty list for the very same failures.
TEST_F(InitMessages, EachFailureShowsItsMessageUnlessSilenced) {
  for (const bool silent : {false, true}) {
    for (const MessageCase& c : MessageCases()) {
      SCOPED_TRACE(std::string(c.name) + (silent ? ", silenced" : ""));
      Engine local;
      // The previous case may have replaced the loader function or cleared the loader flag, so the
      // host is configured again before this case makes its own changes.
      ConfigureHost();
      // Set after ConfigureHost so that the loop's value is the one in force.
      engine_host::SilentInitErrors = silent;
      c.arrange(local);
      window->messages.clear();
      // Without a parent nothing else starts the engine, so the number of attempts is exactly the
      // number of Initialize calls below.
      TVuvWebBrowser* browser = NewBrowser(nullptr);
      TVuvWinWebBrowser* backEnd = BackEndOf(browser);
      for (int i = 0; i < c.initializeCalls; ++i) backEnd->Initialize();
      EXPECT_EQ(window->messages, silent ? std::vector<String>{} : c.shown);
      FreeNow(browser);
      PumpPending();
    }
  }
}

// Messages are not silenced by this test; being owned by a component in design mode is what has to
// keep them away.
TEST_F(InitMessages, InTheDesignerNothingIsShown) {
  for (const MessageCase& c : MessageCases()) {
    SCOPED_TRACE(c.name);
    Engine local;
    ConfigureHost();
    c.arrange(local);
    window->messages.clear();
    auto* designer = new TComponent(nullptr);
    // Must be set before the control is made with this owner, so that the control finds itself at
    // design time from the beginning.
    designer->SetDesigning(true);
    owned.push_back(designer);
    TVuvWebBrowser* browser = NewBrowser(designer);
    ASSERT_TRUE(browser->IsDesignTime());
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    for (int i = 0; i < c.initializeCalls; ++i) backEnd->Initialize();
    EXPECT_TRUE(window->messages.empty());
    EXPECT_EQ(local.CallCount("ICoreWebView2::NavigateToString"), 0u) << "no view, no page";
    // The designer owns the control, so freeing it frees the control too.
    FreeNow(designer);
    PumpPending();
  }
}

TEST_F(InitMessages, AFailedCreationCallLeavesNothingPending) {
  // Only the first creation call fails, so the second Initialize can succeed without changing the
  // engine again.
  engine.FailCall(kCreate, E_FAIL, FailTimes::Once);
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  std::vector<HRESULT> failures;
  browser->OnInitializationFailed = [&](TObject*, HRESULT hr) { failures.push_back(hr); };
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  backEnd->Initialize();
  EXPECT_FALSE(backEnd->IsInitializing());
  EXPECT_EQ(window->messages, std::vector<String>{kMessageB});
  EXPECT_EQ(failures, std::vector<HRESULT>{E_FAIL}) << "the host hears of it at once";
  // The next Initialize tries again.
  backEnd->Initialize();
  // Pending again, this time with a call that was accepted. The message and failure counts below
  // stay at one because the second attempt adds nothing.
  EXPECT_TRUE(backEnd->IsInitializing());
  EXPECT_EQ(engine.CallCount(kCreate), 2u);
  EXPECT_EQ(window->messages.size(), 1u);
  EXPECT_EQ(failures.size(), 1u);
}

// Here the creation call succeeds and the failure comes with its completion. Unlike a failed call,
// this leaves the back end counted as initializing, so later attempts are turned away even when
// the engine would work again.
TEST_F(InitMessages, AFailedCompletionIsSilentAndLaterInitializeCallsAreIgnored) {
  engine.FailCall(kCreate, E_FAIL, FailTimes::Always, FailWhen::InCompletion);
  TForm* form = NewForm();
  TVuvWebBrowser* browser = NewBrowser(form);
  std::vector<HRESULT> failures;
  browser->OnInitializationFailed = [&](TObject*, HRESULT hr) { failures.push_back(hr); };
  browser->SetParent(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  ASSERT_TRUE(PumpUntil([&] { return backEnd->HasError(); }));
  PumpPending();
  EXPECT_TRUE(backEnd->IsInitializing()) << "still counted as starting";
  // No message box, but the host is told: nothing else would ever tell it.
  EXPECT_EQ(failures, std::vector<HRESULT>{E_FAIL});
  EXPECT_EQ(backEnd->WebBrowserEnvironment(), nullptr);
  EXPECT_EQ(engine.CallCount("ICoreWebView2Environment::CreateCoreWebView2Controller"), 0u);

  engine.StopFailing(kCreate);
  // Taken after the failure is lifted: a further attempt would now go through, and would show up
  // as a higher count.
  const std::size_t creations = engine.CallCount(kCreate);
  backEnd->Initialize();
  // Hiding and showing is the other way to start an idle back end, so it must be ignored here just
  // like Initialize.
  browser->SetVisible(false);
  browser->SetVisible(true);
  PumpPending();
  EXPECT_EQ(engine.CallCount(kCreate), creations);
  EXPECT_TRUE(window->messages.empty());
  EXPECT_EQ(failures.size(), 1u);
}

// The loader library is looked for in a folder before the units start.
class InitMessagesFromTheLoaderFolder : public EdgeTest {
 protected:
  void ConfigureLoaderFolder() override { engine_host::LoaderFolder = folder; }
  void ConfigureHost() override { engine_host::SilentInitErrors = false; }
  // Has to be filled before the base SetUp runs, because ConfigureLoaderFolder reads it from
  // there. The derived fixtures therefore set it first and call the base afterwards.
  String folder;
};

class InitMessagesWithoutTheEnvironmentExport : public InitMessagesFromTheLoaderFolder {
 protected:
  void SetUp() override {
    folder = runtime::ExtractFilePath(runtime::FromUtf8(VUV_FAKE_LOADER_NO_ENVIRONMENT_PATH));
    InitMessagesFromTheLoaderFolder::SetUp();
  }
};

// The library is found and loaded but lacks the creation function, so the user is told kMessageB
// and not the message for a missing loader.
TEST_F(InitMessagesWithoutTheEnvironmentExport, TellToCheckTheInstallation) {
  ASSERT_TRUE(engine_host::LoaderLoaded);
  ASSERT_EQ(engine_host::CreateEnvironmentWithOptions, nullptr);
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  BackEndOf(browser)->Initialize();
  EXPECT_EQ(window->messages, std::vector<String>{kMessageB});
}

class InitMessagesWithoutALoader : public InitMessagesFromTheLoaderFolder {
 protected:
  void SetUp() override {
    folder = u"/nonexistent-vuv-loader-folder/";
    InitMessagesFromTheLoaderFolder::SetUp();
  }
};

// Two Initialize calls give two messages: a missing loader leaves nothing pending, so the second
// call is a full attempt and is not ignored.
TEST_F(InitMessagesWithoutALoader, TellToDistributeTheLoaderOnEveryInitialize) {
  ASSERT_FALSE(engine_host::LoaderLoaded);
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  backEnd->Initialize();
  backEnd->Initialize();
  EXPECT_EQ(window->messages, (std::vector<String>{kMessageA, kMessageA}));
  EXPECT_FALSE(backEnd->IsInitializing());
}

}  // namespace
}  // namespace edge_test
