/*
 * Drives the browser control against a fake back end that records its calls, so the tests can
 * check which back-end calls a control method turns into, in what order, and what comes back. A
 * ScopedFakeService has to be in place before the control is created, because the control gets its
 * back end at construction; without one WebBrowser() is null. A ready engine is simulated by
 * calling DoInitialized on the back end's delegate, and a script's answer by CompleteNextScript.
 * Calls made during setup are dropped with ClearCalls, and CallTexts is then mostly compared as a
 * whole, so an extra, lost or reordered call fails as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "browser/control/web_browser.h"
#include "browser/services/platform_services.h"
#include "browser/settings/web_browser_settings.h"
#include "tests/support/fake_back_end.h"
#include "vcl/classes/strings.h"
#include "vcl/forms/form.h"

namespace {

// Opens the control's hooks to the tests, as the back end sees them.
class TestBrowser : public TVuvWebBrowser {
 public:
  using TVuvWebBrowser::TVuvWebBrowser;
  using TVuvCustomWebBrowser::GetBrowserVersion;
  using TVuvCustomWebBrowser::GetContainsFullScreenElement;
  using TVuvCustomWebBrowser::GetDocumentTitle;
  using TVuvCustomWebBrowser::GetParentWindow;
  using TVuvCustomWebBrowser::GetUserDataFolder;
  using TVuvCustomWebBrowser::RecreateWnd;
};

class ControlTest : public ::testing::Test {
 protected:
  // Runs before the test body, so the platform services are up before a ScopedFakeService or a
  // control is created there.
  void SetUp() override { InitializePlatformServices(); }
};

// Null both when the control has no back end and when its back end is not the fake. The pointer
// owns nothing: it dies with the control unless the test holds a reference of its own to the back
// end.
FakeBackEnd* BackEndOf(TVuvCustomWebBrowser* browser) { return dynamic_cast<FakeBackEnd*>(browser->WebBrowser()); }

// No fake service is installed here, so each call below has to cope with a null back end. The void
// operations pass if they simply return.
TEST_F(ControlTest, WithoutABackEndEveryOperationDoesNothingAndQueriesAreEmpty) {
  auto* browser = new TestBrowser(nullptr);
  ASSERT_EQ(browser->WebBrowser(), nullptr);
  // The size comes from the control itself, so it is there without a back end.
  EXPECT_EQ(browser->GetWidth(), 500);
  EXPECT_EQ(browser->GetHeight(), 350);

  browser->Navigate(u"http://127.0.0.1/");
  browser->Navigate();
  browser->LoadHTML(u"<p/>");
  browser->GoBack();
  browser->Initialize();
  browser->DeInitialize();
  browser->Print();
  browser->GetCookies(u"http://127.0.0.1/");
  bool called = false;
  // With the last argument true the script asks to run at once. Without a back end the callback is
  // dropped, not called with an empty result, so a caller must not count on it as a completion
  // signal.
  browser->ExecuteJavaScript(u"1", [&](const String&) { called = true; }, true);
  EXPECT_FALSE(called);
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"1"), u"");

  EXPECT_FALSE(browser->CanGoBack());
  EXPECT_FALSE(browser->CanGoForward());
  EXPECT_FALSE(browser->IsFMXBrowser());
  EXPECT_FALSE(browser->GetAutoClearCache());
  EXPECT_EQ(browser->NativeBrowser(), nullptr);
  EXPECT_EQ(browser->NativeEnvironment(), nullptr);
  EXPECT_FALSE(browser->GetWebBrowserInstance());
  EXPECT_EQ(browser->GetUserAgent(), u"");
  EXPECT_EQ(browser->GetCacheFolder(), u"");
  EXPECT_EQ(browser->GetCacheFolderName(), u"");
  EXPECT_EQ(browser->GetDocumentTitle(), u"");
  EXPECT_EQ(browser->GetParentWindow(), HWND{0});
  // The URL and the three switches read the control's own copies.
  browser->SetURL(u"http://127.0.0.1/a");
  EXPECT_EQ(browser->GetURL(), u"http://127.0.0.1/a");
  // With a back end this same getter asks the back end instead, and can answer false before the
  // engine is ready; SettingsPathsBeforeAndAfterInitialization shows that side.
  EXPECT_TRUE(browser->GetEnableContextMenu());
  browser->SetEnableShowDebugConsole(false);
  EXPECT_FALSE(browser->GetEnableShowDebugConsole());
  EXPECT_TRUE(browser->GetEnableAcceleratorKeys());
  EXPECT_EQ(browser->GetVersion(), u"1.3.3.1");
  // Created with a null owner, so nothing else frees the control.
  browser->Free();
}

// The back end here offers none of the optional interfaces. Operations that need one must leave no
// trace, while those of the main interface still arrive.
TEST_F(ControlTest, MainInterfaceAloneServesNavigationAndSettingsOnly) {
  ScopedFakeService service(kNoFakeInterfaces);
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  ASSERT_NE(backEnd, nullptr);
  // A title is put into the fake so that the empty answer further down proves the missing
  // interface is the cause, not an empty state.
  backEnd->State.DocumentTitle = u"title";
  backEnd->ClearCalls();

  browser->Navigate(u"http://127.0.0.1/page");
  browser->SetEnableContextMenu(false);
  browser->GetSettings()->SetEnableAcceleratorKeys(false);
  // Optional parts are skipped silently.
  browser->GetCookies(u"http://127.0.0.1/");
  browser->Print();
  browser->SubscribeDevtools(u"Network.requestWillBeSent");
  browser->SetVirtualHostNameToFolderMapping(u"app.local", u"/tmp", TVuvWebBrowserHostResourceAccessKind{});
  browser->OpenTaskManager();
  browser->GetSettings()->SetAllowExternalDrop(false);
  EXPECT_EQ(browser->GetDocumentTitle(), u"");
  EXPECT_TRUE(browser->GetSettings()->GetAllowExternalDrop() == false);

  // Three calls out of nine operations: cookies, printing, the devtools subscription, the host
  // mapping, the task manager and the external drop setting each need an optional interface and
  // are absent from the log.
  EXPECT_EQ(backEnd->CallTexts(), (std::vector<String>{u"Navigate(http://127.0.0.1/page)",
                                                         u"SetEnableContextMenu(false)",
                                                         u"SetEnableAcceleratorKeys(false)"}));
  browser->Free();
}

// The counterpart of the previous test: with all the interfaces present, the same kind of
// operations arrive and the queries return what the fake's state holds.
TEST_F(ControlTest, OptionalOperationsReachTheirInterfaces) {
  ScopedFakeService service(kAllFakeInterfaces);
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->State.DocumentTitle = u"Doc";
  backEnd->State.BrowserVersion = u"156.0";
  backEnd->State.UserDataFolder = u"/tmp/ud";
  backEnd->State.ContainsFullScreenElement = true;
  // Just a number to recognise; it is compared and not used as a window.
  backEnd->State.ParentWindow = 42;
  EXPECT_EQ(browser->GetDocumentTitle(), u"Doc");
  EXPECT_EQ(browser->GetBrowserVersion(), u"156.0");
  EXPECT_EQ(browser->GetUserDataFolder(), u"/tmp/ud");
  EXPECT_TRUE(browser->GetContainsFullScreenElement());
  EXPECT_EQ(browser->GetParentWindow(), HWND{42});

  // The queries above are not part of what is compared, so the log starts afresh here.
  backEnd->ClearCalls();
  browser->GetCookies(u"http://127.0.0.1/");
  browser->DeleteAllCookies();
  browser->ShowPrintUI();
  browser->PrintToPDF(u"/tmp/out.pdf");
  browser->CallDevToolsProtocolMethod(u"Page.reload", u"{}");
  browser->ClearVirtualHostNameToFolderMapping(u"app.local");
  browser->OpenTaskManager();
  // The recorded texts include the arguments, so this also checks that they arrive unchanged and
  // in their order, as in "Page.reload, {}".
  EXPECT_EQ(backEnd->CallTexts(),
            (std::vector<String>{u"GetCookies(http://127.0.0.1/)", u"DeleteAllCookies()", u"ShowPrintUI()",
                                 u"PrintToPDF(/tmp/out.pdf)", u"CallDevToolsProtocolMethod(Page.reload, {})",
                                 u"ClearVirtualHostNameToFolderMapping(app.local)", u"OpenTaskManager()"}));
  browser->Free();
}

// The Initialized flag is what limits the event to one per engine start. It is set together with
// raising the event and cleared by DeInitialize.
TEST_F(ControlTest, InitializedIsRaisedOncePerInitialization) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  int raised = 0;
  browser->OnInitialized = [&](TObject* Sender) {
    EXPECT_EQ(Sender, browser);
    ++raised;
  };
  EXPECT_FALSE(browser->Initialized());
  // Two ready signals in a row: the first sets the flag and raises the event, the second finds the
  // flag set and raises nothing, so the count stays at 1.
  BackEndOf(browser)->Delegate()->DoInitialized();
  BackEndOf(browser)->Delegate()->DoInitialized();
  EXPECT_TRUE(browser->Initialized());
  EXPECT_EQ(raised, 1);
  // Clearing the flag lets the next ready signal raise the event again, which takes the count from
  // 1 to 2.
  browser->DeInitialize();
  EXPECT_FALSE(browser->Initialized());
  BackEndOf(browser)->Delegate()->DoInitialized();
  EXPECT_EQ(raised, 2);

  // Assigned after the engine became ready: not raised retroactively.
  auto* late = new TestBrowser(nullptr);
  BackEndOf(late)->Delegate()->DoInitialized();
  int lateRaised = 0;
  late->OnInitialized = [&](TObject*) { ++lateRaised; };
  BackEndOf(late)->Delegate()->DoInitialized();
  EXPECT_EQ(lateRaised, 1);  // the first initialization had no handler, so the flag was never set
  late->Free();
  browser->Free();
}

// When the engine is ready the control first subscribes to console events and then pushes the four
// stored settings. The exact list pins this order, so a new setting or a moved step has to be
// entered here.
TEST_F(ControlTest, DoInitializedSubscribesConsoleThenAppliesSettingsInOrder) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->ClearCalls();
  BackEndOf(browser)->Delegate()->DoInitialized();
  // No setting was touched, so the values are the stored defaults. External drop goes out as true
  // even though its getter answers false before the engine is ready.
  EXPECT_EQ(backEnd->CallTexts(),
            (std::vector<String>{u"SubscribeConsoleEvents()", u"SetEnableAcceleratorKeys(true)",
                                 u"SetEnableContextMenu(true)", u"SetEnableShowDebugConsole(true)",
                                 u"SetAllowExternalDrop(true)"}));
  browser->Free();
}

// A setting can live in two places, the settings object's field and the back end's state. This
// test follows which of the two a read or a write uses before and after DoInitialized.
TEST_F(ControlTest, SettingsPathsBeforeAndAfterInitialization) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  TVuvWebBrowserSettings* settings = browser->GetSettings();

  // Before the engine: the settings object answers from its fields, the
  // control from the back end (which has no engine values yet).
  EXPECT_TRUE(settings->GetEnableContextMenu());
  EXPECT_FALSE(browser->GetEnableContextMenu());
  EXPECT_FALSE(settings->GetAllowExternalDrop());  // asked of the back end

  // The control's EnableContextMenu also updates the settings object, so it
  // survives initialization; EnableShowDebugConsole does not.
  browser->SetEnableContextMenu(false);
  browser->SetEnableShowDebugConsole(false);
  settings->SetEnableAcceleratorKeys(false);
  // The stored fields overwrite whatever the back end holds. The context menu was stored as false
  // and stays false; the debug console was false only in the back end, so the stored true replaces
  // it.
  BackEndOf(browser)->Delegate()->DoInitialized();
  EXPECT_FALSE(backEnd->State.EnableContextMenu);
  EXPECT_TRUE(backEnd->State.EnableShowDebugConsole);
  EXPECT_FALSE(backEnd->State.EnableAcceleratorKeys);
  EXPECT_TRUE(backEnd->State.AllowExternalDrop);

  // After initialization reads go to the engine through the control.
  backEnd->State.EnableShowDebugConsole = false;
  EXPECT_FALSE(settings->GetEnableShowDebugConsole());
  settings->SetEnableShowDebugConsole(true);
  EXPECT_TRUE(backEnd->State.EnableShowDebugConsole);

  // Language, arguments and the popup switch never go to the back end.
  backEnd->ClearCalls();
  settings->SetLanguage(u"de");
  settings->SetUsePopupMenuAsContextMenu(true);
  settings->GetAdditionalBrowserArguments()->Add(u"--a");
  EXPECT_TRUE(backEnd->Calls().empty());
  browser->Free();
}

// Neither control has a back end, so the getters answer from the stored fields, and these are what
// the assignment has to carry over.
TEST_F(ControlTest, SettingsAssignmentCopiesTheStoredValues) {
  auto* a = new TestBrowser(nullptr);
  auto* b = new TestBrowser(nullptr);
  a->GetSettings()->SetLanguage(u"fr");
  a->GetSettings()->SetEnableContextMenu(false);
  a->GetSettings()->GetAdditionalBrowserArguments()->Add(u"--one");
  // The values are copied into the settings object b already has. The two controls do not share
  // one object, so freeing a first leaves b's settings usable.
  b->SetSettings(a->GetSettings());
  EXPECT_EQ(b->GetSettings()->GetLanguage(), u"fr");
  EXPECT_FALSE(b->GetSettings()->GetEnableContextMenu());
  EXPECT_EQ(b->GetSettings()->GetAdditionalBrowserArguments()->Count(), 1);
  EXPECT_NE(b->GetSettings(), a->GetSettings());
  a->Free();
  b->Free();
}

// An engine is tied to the control's window, so a change of parent or window has to end in a fresh
// Initialize. The test walks through three stages: a parent without a window, the first window,
// and a re-created one.
TEST_F(ControlTest, ParentChangeAndWindowRecreationReinitialize) {
  ScopedFakeService service;
  auto* form = new TForm(nullptr);
  // The form owns the control, so freeing the form at the end frees both; a Free of the control as
  // well would delete it twice.
  auto* browser = new TestBrowser(form);
  FakeBackEnd* backEnd = BackEndOf(browser);
  int raised = 0;
  browser->OnInitialized = [&](TObject*) { ++raised; };
  backEnd->ClearCalls();

  // A parent without a window: no window for the control yet.
  browser->SetParent(form);
  EXPECT_EQ(backEnd->CallTexts(), (std::vector<String>{u"BeforeChangeParent()", u"Initialize()"}));

  // The window is created: de-initialize, create, initialize.
  backEnd->ClearCalls();
  form->Show();
  ASSERT_TRUE(browser->HandleAllocated());
  std::vector<String> calls = backEnd->CallTexts();
  // Showing the form may bring further notifications, so only the first two calls are pinned. The
  // assertion guards the indexing below.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], u"DeInitialize()");
  EXPECT_EQ(calls[1], u"Initialize()");

  BackEndOf(browser)->Delegate()->DoInitialized();
  EXPECT_EQ(raised, 1);
  // Re-creating the window tears the engine down and starts it again; the
  // next ready engine raises OnInitialized a second time.
  backEnd->ClearCalls();
  // Counted and not compared as a list, because other calls may come between; what matters is
  // exactly one stop and one start. The stop also clears Initialized, which is why the next ready
  // signal takes raised from 1 to 2.
  browser->RecreateWnd();
  EXPECT_FALSE(browser->Initialized());
  EXPECT_EQ(backEnd->CallCount(u"DeInitialize"), 1);
  EXPECT_EQ(backEnd->CallCount(u"Initialize"), 1);
  BackEndOf(browser)->Delegate()->DoInitialized();
  EXPECT_EQ(raised, 2);
  form->Free();
}

// The control needs a real window here, since focus changes reach it as window messages. That is
// why the form is shown before the log is cleared.
TEST_F(ControlTest, WindowNotificationsReachTheBackEnd) {
  ScopedFakeService service;
  auto* form = new TForm(nullptr);
  auto* browser = new TestBrowser(form);
  browser->SetParent(form);
  form->Show();
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->ClearCalls();

  ::SetFocus(browser->WindowHandle());
  ::SetFocus(form->WindowHandle());
  // One change of position and size together must give a single UpdateBounds, not one for each
  // part.
  browser->SetBounds(0, 0, 300, 200);
  browser->SetVisible(false);
  browser->SetEnabled(false);
  // The order follows the five actions: moving the focus on to the form is what produces
  // RemoveFocus.
  EXPECT_EQ(backEnd->CallTexts(), (std::vector<String>{u"SetFocus()", u"RemoveFocus()", u"UpdateBounds()",
                                                         u"UpdateVisible()", u"UpdateEnabled()"}));
  form->Free();
}

// The switch only has an effect while the control is in design mode. Outside it the value is
// stored and the engine is left alone.
TEST_F(ControlTest, DesignTimeSwitchStartsAndStopsTheEngineOnlyInTheDesigner) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->ClearCalls();
  browser->SetDesigntimeEnabled(false);  // at run time only stored
  EXPECT_TRUE(backEnd->Calls().empty());
  EXPECT_FALSE(browser->GetDesigntimeEnabled());

  // From here on the stored false counts, so even an explicit Initialize is held back.
  browser->SetDesigning(true);
  browser->Initialize();  // disabled in the designer: nothing
  EXPECT_TRUE(backEnd->Calls().empty());
  // Switching on in the designer starts the engine by itself, without another Initialize from the
  // caller; switching off stops it in the same way.
  browser->SetDesigntimeEnabled(true);
  EXPECT_EQ(backEnd->CallTexts(), (std::vector<String>{u"Initialize()"}));
  backEnd->ClearCalls();
  browser->SetDesigntimeEnabled(false);
  EXPECT_EQ(backEnd->CallTexts(), (std::vector<String>{u"DeInitialize()"}));
  browser->Free();
}

// The back end must be stopped before it goes, removed from the factory's list, and destroyed when
// its control is.
TEST_F(ControlTest, DestructionReturnsTheBackEndAndFreesItOnce) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  // The raw pointer cannot be asked anything after destruction. The weak pointer can: it expires
  // when the back end does.
  std::weak_ptr<void> alive = backEnd->AliveToken();
  EXPECT_EQ(service.Factory().WebBrowsers().Count(), 1);
  std::vector<String> seenAtDestruction;
  // Copies the log while the back end still exists, as it is gone by the time the expectations
  // run. The vector is declared outside so that it outlives the callback.
  backEnd->OnDestroy = [&] { seenAtDestruction = backEnd->CallTexts(); };
  backEnd->ClearCalls();
  browser->Free();
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(service.Factory().WebBrowsers().Count(), 0);
  // A single entry: the engine is stopped exactly once on the way out.
  EXPECT_EQ(seenAtDestruction, (std::vector<String>{u"DeInitialize()"}));
}

TEST_F(ControlTest, UrlWriteStoresAndNavigatesOnlyWhenNotEmpty) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->ClearCalls();
  // The empty URL is still passed on, which gives "SetURL()", but no Navigate follows. The second
  // write gives both calls, in the order store first, then navigate, since Navigate() takes no URL
  // of its own.
  browser->SetURL(u"");
  browser->SetURL(u"http://127.0.0.1/x");
  EXPECT_EQ(backEnd->CallTexts(),
            (std::vector<String>{u"SetURL()", u"SetURL(http://127.0.0.1/x)", u"Navigate()"}));
  EXPECT_EQ(browser->GetURL(), u"http://127.0.0.1/x");
  browser->Free();
}

// Queued scripts are sent to the back end one by one, the next only when the one before has
// answered. A script with the last argument true skips the queue.
TEST_F(ControlTest, QueuedScriptsRunOneAtATimeWhileInitialized) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  BackEndOf(browser)->Delegate()->DoInitialized();
  std::vector<String> results;
  auto collect = [&](const String& r) { results.push_back(r); };
  browser->ExecuteJavaScript(u"first", collect);
  browser->ExecuteJavaScript(u"second", collect);
  browser->ExecuteJavaScript(u"now", collect, true);  // beside the queue
  // Three scripts were given but only two are pending: "first" as the head of the queue and "now"
  // beside it. "second" is still held by the control.
  ASSERT_EQ(backEnd->PendingScriptCount(), 2);
  EXPECT_EQ(backEnd->PendingScript(0).Script, u"first");
  EXPECT_EQ(backEnd->PendingScript(1).Script, u"now");
  ASSERT_TRUE(backEnd->CompleteNextScript(u"1"));
  // The head's completion ran, then its callback started the next one.
  ASSERT_EQ(backEnd->PendingScriptCount(), 2);
  // Pending went from first, now to now, second: the answer removed the head, and its callback put
  // the next queued script at the end.
  EXPECT_EQ(backEnd->PendingScript(1).Script, u"second");
  ASSERT_TRUE(backEnd->CompleteNextScript(u"\"n\""));
  ASSERT_TRUE(backEnd->CompleteNextScript(u"2"));
  // Results arrive in the order of completion, not of the calls, and are passed on as raw script
  // results: the string answer keeps its quotes.
  EXPECT_EQ(results, (std::vector<String>{u"1", u"\"n\"", u"2"}));
  EXPECT_EQ(backEnd->PendingScriptCount(), 0);
  browser->Free();
}

// DeInitialize has to forget the queue, including the fact that its head was still running.
// Otherwise the next engine's scripts would wait for an answer that may not come.
TEST_F(ControlTest, AQueueInFlightOnAnEngineThatWentDoesNotBlockTheNextEngine) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->Delegate()->DoInitialized();
  std::vector<String> results;
  auto collect = [&](const String& r) { results.push_back(r); };
  browser->ExecuteJavaScript(u"old head", collect);
  browser->ExecuteJavaScript(u"old waiting", collect);
  // "old waiting" is dropped here. "old head" had already been sent, so the fake still holds it as
  // pending, at index 0.
  browser->DeInitialize();
  backEnd->Delegate()->DoInitialized();
  browser->ExecuteJavaScript(u"new", collect);
  ASSERT_EQ(backEnd->PendingScriptCount(), 2);
  EXPECT_EQ(backEnd->PendingScript(1).Script, u"new") << "started at once, not behind the old head";
  // The old engine's late answer moves nothing in the new queue.
  ASSERT_TRUE(backEnd->CompleteNextScript(u"1"));
  // Had the late answer moved the new queue on, the count or the later results would differ. "old
  // head" still gets its own callback, so its result "1" is collected.
  ASSERT_EQ(backEnd->PendingScriptCount(), 1);
  ASSERT_TRUE(backEnd->CompleteNextScript(u"2"));
  EXPECT_EQ(results, (std::vector<String>{u"1", u"2"}));
  // The queue is idle again after "new" has answered, so this script becomes the head and is sent
  // at once.
  browser->ExecuteJavaScript(u"next", collect);
  ASSERT_EQ(backEnd->PendingScriptCount(), 1);
  EXPECT_EQ(backEnd->PendingScript(0).Script, u"next");
  browser->Free();
}

TEST_F(ControlTest, QueuedScriptsBeforeInitializationAreDiscarded) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  bool called = false;
  // Even a script that asks to run at once is dropped before the engine is ready. It is not kept
  // for later, and its callback is not called.
  browser->ExecuteJavaScript(u"lost", [&](const String&) { called = true; }, true);
  EXPECT_EQ(backEnd->PendingScriptCount(), 0);
  EXPECT_FALSE(called);
  browser->Free();
}

TEST_F(ControlTest, SyncScriptWaitsWhileDispatchingMessages) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  // The engine's answer arrives through the message loop during the wait.
  // A thread's queue exists once it has asked for a message.
  MSG msg;
  PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
  // Posted before the synchronous call, since that call does not return until the answer is in.
  // The task can only run if the wait dispatches messages; by then the script is pending and can
  // be completed.
  ASSERT_TRUE(runtime::PostTask(GetCurrentThreadId(), [backEnd] { backEnd->CompleteNextScript(u"42"); }));
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"6*7"), u"42");
  browser->Free();
}

// A control that asks the page for its client identifier too.
class TIdentifyingBrowser : public TVuvWebBrowser {
 public:
  using TVuvWebBrowser::TVuvWebBrowser;

 protected:
  // With this on, a complete document is no longer enough for Ready; the page's identifier is
  // asked for as well.
  bool UseClientIdentifierCheck() override { return true; }
};

// DoCheckReadyState gets the raw script result. Quotes and letter case do not matter, but the
// whole word has to be there; null and an empty answer count as not ready.
TEST_F(ControlTest, ReadinessAnswersSetTheReadyFlagOnlyForComplete) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  const struct {
    const char16_t* answer;
    bool ready;
  } cases[] = {{u"\"complete\"", true}, {u"COMPLETE", true},   {u"\"Complete\"", true}, {u"\"interactive\"", false},
               {u"\"loading\"", false},  {u"null", false},      {u"", false}};
  for (const auto& c : cases) {
    // Without this, the flag left true by the first three cases would carry over and make
    // "interactive" look ready.
    browser->Navigate(u"http://127.0.0.1/");  // clears the flag
    browser->DoCheckReadyState(c.answer);
    EXPECT_EQ(browser->Ready(), c.ready) << runtime::ToUtf8(c.answer);
  }
  browser->Free();
}

// One poll consists of two scripts in a row, first the document's state and then the identifier.
// Ready is decided by the second answer, and a new poll can start only when the current one has
// ended.
TEST_F(ControlTest, WithTheClientIdentifierCheckACompleteDocumentWaitsForUnknown) {
  ScopedFakeService service;
  auto* browser = new TIdentifyingBrowser(nullptr);
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->Delegate()->DoInitialized();
  // Each pair deduces its text as a plain pointer, so both have the same type despite the
  // different text lengths, as the list requires. The first round must end not ready, the second
  // ready.
  for (const auto& [identifier, ready] : {std::pair{u"null", false}, std::pair{u"\"Unknown\"", true}}) {
    browser->CheckApplicationInitialized();
    ASSERT_EQ(backEnd->PendingScriptCount(), 1);
    EXPECT_EQ(backEnd->PendingScript(0).Script, u"document.readyState");
    ASSERT_TRUE(backEnd->CompleteNextScript(u"\"complete\""));
    // The complete answer has not set the flag; it has sent the second script instead, so one is
    // pending again.
    ASSERT_EQ(backEnd->PendingScriptCount(), 1);
    EXPECT_EQ(backEnd->PendingScript(0).Script, u"window.VEZIZEDaruClientIdentifier");
    // A poll requested while one is running adds no script, so repeated requests do not pile up.
    browser->CheckApplicationInitialized();
    EXPECT_EQ(backEnd->PendingScriptCount(), 1) << "the identifier's answer still ends the poll in flight";
    // Even the null answer ends the poll. If it did not, the second round's
    // CheckApplicationInitialized would send nothing and the count above would be 0.
    ASSERT_TRUE(backEnd->CompleteNextScript(identifier));
    EXPECT_EQ(browser->Ready(), ready);
  }
  browser->Free();
}

// The back end can outlive the control and still hold closures the control gave it. They must
// notice that the control is gone instead of reaching into freed memory.
TEST_F(ControlTest, ClosuresTheBackEndRunsAfterTheControlIsGoneReachNothing) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  // Held here, the back end outlives its control with its scripts pending.
  ComPtr<IVuvCustomWebBrowser> keep(browser->WebBrowser());
  FakeBackEnd* backEnd = BackEndOf(browser);
  backEnd->Delegate()->DoInitialized();
  int hostCompletions = 0;
  browser->ExecuteJavaScript(u"first", [&](const String&) { ++hostCompletions; });
  browser->ExecuteJavaScript(u"second", [&](const String&) { ++hostCompletions; });
  browser->CheckApplicationInitialized();
  // Only "first" has reached the back end; "second" and the readiness poll add nothing to its
  // pending scripts.
  ASSERT_EQ(backEnd->PendingScriptCount(), 1);
  browser->Free();
  // The head's result: the host's own closure runs, the queue's callback
  // finds no control and starts nothing.
  ASSERT_TRUE(backEnd->CompleteNextScript(u"1"));
  // One completion and not two: "second" was never sent, and its callback goes unused along with
  // the control.
  EXPECT_EQ(hostCompletions, 1);
  EXPECT_EQ(backEnd->PendingScriptCount(), 0);
}

// The control may be freed by a message handled inside its own synchronous wait. The wait must
// then end by itself, without touching the control again.
TEST_F(ControlTest, ASyncWaitWhoseControlIsFreedMeanwhileAnswersEmptyAtOnce) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  ComPtr<IVuvCustomWebBrowser> keep(browser->WebBrowser());
  FakeBackEnd* backEnd = BackEndOf(browser);
  MSG msg;
  PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
  // A handler run inside the wait frees the control; the late result then
  // finds no control to write into.
  ASSERT_TRUE(runtime::PostTask(GetCurrentThreadId(), [browser] { browser->Free(); }));
  const auto start = std::chrono::steady_clock::now();
  // The posted task runs during this call, so the control no longer exists when it returns.
  // Nothing below may use it, and there is no Free at the end.
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"6*7"), u"");
  // Tells a wait that ended with the control from one that ran on without an answer for seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the wait ended with the control";
  // The script is still pending in the back end that was kept. Completing it must not write into
  // the wait that has already ended.
  ASSERT_TRUE(backEnd->CompleteNextScript(u"42"));
}

// The script text is compared character by character: lines end in a bare carriage return, the
// last one in nothing, and the uneven indentation counts. No back end is needed to build it.
TEST_F(ControlTest, BridgeCommunicationLayerText) {
  auto* browser = new TestBrowser(nullptr);
  const String expected =
      u"var sendbridgeObjectMessage = function(parameters) {\r"
      u"  var v = parameters;\r"
      u"if (!window.chrome || !window.chrome.webview || !window.chrome.webview.hostObjects || "
      u"!window.chrome.webview.hostObjects.sync) {\r"
      u"  return;\r"
      u"}\r"
      u"var obj = window.chrome.webview.hostObjects.sync.bridge;\r"
      u"  if (obj) {\r"
      u"    obj.ObjectMessage = v;\r"
      u"  }\r"
      u"};";
  EXPECT_EQ(browser->GetBridgeCommunicationLayer(u"bridge"), expected);
  browser->Free();
}

// Property access by name must go through the same getters and setters as a direct call, and must
// respect which properties can be written.
TEST_F(ControlTest, PublishedPropertiesAreReachableByName) {
  ScopedFakeService service;
  auto* browser = new TestBrowser(nullptr);
  // Written as "url" and read back as "URL": names are matched without regard to case.
  SetPropValue(*browser, u"url", Variant(String(u"http://127.0.0.1/p")));
  EXPECT_EQ(GetPropValue(*browser, u"URL").AsString(), u"http://127.0.0.1/p");
  EXPECT_EQ(GetPropValue(*browser, u"Version").AsString(), u"1.3.3.1");
  // Version has no way to be written, so the attempt throws instead of being ignored.
  EXPECT_THROW(SetPropValue(*browser, u"Version", Variant(String(u"2"))), EPropertyError);
  // An object property gives the control's own object, not a copy, so changes made through it take
  // effect.
  EXPECT_EQ(GetObjectProp(*browser, u"Settings"), browser->GetSettings());
  EXPECT_TRUE(GetPropValue(*browser->GetSettings(), u"EnableContextMenu").AsBoolean());
  browser->Free();
}

}  // namespace
