// Keeping the view inside the control: its bounds at run time and in the
// designer, moving to another parent, and the focus passing between the
// engine and the form.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

// Builds the text recorded for put_Bounds: left, top, right, bottom separated by commas, so a 400
// by 300 view at the origin is "0,0,400,300". The last two are edges, not a width and a height.
std::string Rect(long left, long top, long right, long bottom) {
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
         std::to_string(bottom);
}

using View = EdgeTest;

// The control's position (30, 40) does not appear in the bounds: they are relative to the
// control's own window, so the view starts at 0,0 and only the size counts.
TEST_F(View, AtRunTimeTheViewFillsTheControl) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  EXPECT_EQ(engine.LastCall("ICoreWebView2Controller::put_Bounds")->args.at(0), Rect(0, 0, 400, 300));
  for (const auto& [width, height] : {std::pair{250, 120}, std::pair{640, 480}}) {
    browser->SetBounds(30, 40, width, height);
    EXPECT_EQ(engine.LastCall("ICoreWebView2Controller::put_Bounds")->args.at(0), Rect(0, 0, width, height));
  }
}

TEST_F(View, InTheDesignerTheViewLeavesAFrameAndTheCaptionStrip) {
  const int caption = TVuvCustomWebBrowser::DesignTimeCaptionHeight();
  // With a caption height of zero the expected rectangles could not show that the strip is left
  // out.
  ASSERT_GT(caption, 0);
  struct Case {
    UINT dpi;
    int width, height;
    std::string expected;
  };
  // side = 7 and top = 5 + caption, both scaled; right and bottom keep the side's distance.
  const Case cases[] = {
      {96, 400, 300, Rect(7, 5 + caption, 400 - 7, 300 - 7)},
      {96, 250, 120, Rect(7, 5 + caption, 250 - 7, 120 - 7)},
      {192, 400, 300, Rect(14, 10 + caption, 400 - 14, 300 - 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.width) + "x" + std::to_string(c.height));
    // The resolution is set before the form exists, so the whole layout of this round works with
    // it.
    window->dpi = c.dpi;
    TForm* form = NewForm(/*show=*/false);
    // The browser takes its design state from the form that owns it, so the form must be switched
    // before the browser is created.
    form->SetDesigning(true);
    form->Show();
    TVuvWebBrowser* browser = NewBrowser(form);
    ASSERT_TRUE(browser->IsDesigning());
    // Starts at a size that no case uses, so the later SetBounds is a real change and the last
    // recorded bounds come from it.
    browser->SetBounds(0, 0, 100, 100);
    browser->SetParent(form);
    ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
    browser->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(engine.LastCall("ICoreWebView2Controller::put_Bounds")->args.at(0), c.expected);
    FreeNow(form);
    PumpPending();
  }
}

// Calling Initialize on a running engine must create nothing. The view is hidden before it loses
// its parent window and shown only after it has the new one, which gives exactly four controller
// calls.
TEST_F(View, InitializeWithTheEngineUpOnlyReattachesTheView) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  TVuvWinWebBrowser* backEnd = BackEndOf(browser);
  engine.ClearCalls();
  backEnd->BeforeChangeParent();
  EXPECT_EQ(engine.LastController()->parentWindow, HWND{0});
  EXPECT_EQ(engine.LastController()->visible, FALSE);
  backEnd->Initialize();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ICoreWebView2Controller::put_IsVisible", "false"},
      {"ICoreWebView2Controller::put_ParentWindow", "0"},
      {"ICoreWebView2Controller::put_ParentWindow", std::to_string(browser->WindowHandle())},
      {"ICoreWebView2Controller::put_IsVisible", "true"},
  };
  std::vector<std::pair<std::string, std::string>> seen;
  // Every recorded call is taken, not just the controller's, so a single extra one, such as a new
  // environment, breaks the comparison.
  for (const fake_engine::Call& call : engine.Calls()) seen.emplace_back(call.name, call.args.at(0));
  EXPECT_EQ(seen, expected);
}

// A control whose window re-creation does not restart the engine: moving it
// detaches the view and re-attaches the same engine objects to its new window.
class TKeepEngineBrowser final : public TVuvWebBrowser {
 public:
  using TVuvWebBrowser::TVuvWebBrowser;

 protected:
  // This answer is what separates the next two tests: false keeps the running engine when the
  // window is made anew, while the usual control closes it and starts another.
  bool ReinitializeOnRecreateWnd() override { return false; }
};

// Covers both moments at which the new window can appear: at once when the target form is shown,
// or only at its later Show. Either way the same environment, controller and view must end up in
// the new window, visible and with their handlers in place.
TEST_F(View, MovingToAnotherFormReattachesTheSameEngine) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "a shown form" : "a form without a window yet");
    TForm* first = NewForm();
    auto* browser = new TKeepEngineBrowser(first);
    // A browser of this class is built by hand, so its folder and size have to be set before
    // SetParent starts the engine.
    browser->SetCacheFolder(cacheRoot);
    browser->SetBounds(10, 20, 400, 300);
    browser->SetParent(first);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    ASSERT_TRUE(WaitStarted(backEnd));
    ComPtr<fake_engine::Environment> environment = engine.LastEnvironment();
    ComPtr<fake_engine::Controller> controller = engine.LastController();
    ComPtr<fake_engine::WebView> webView = engine.LastWebView();
    int initialized = 0;
    // Hooked only after the first start, so any count above zero would mean that the engine had
    // been started again.
    browser->OnInitialized = [&](TObject*) { ++initialized; };
    engine.ClearCalls();

    TForm* second = NewForm(shown);
    browser->SetParent(second);
    // Until this call the second form has no window for the view to attach to.
    if (!shown) second->Show();
    PumpPending();

    EXPECT_EQ(backEnd->WebBrowserEnvironment(), environment.Get());
    EXPECT_EQ(backEnd->WebBrowserController(), controller.Get());
    EXPECT_EQ(backEnd->WebBrowserWebView2(), webView.Get());
    EXPECT_FALSE(controller->closed());
    EXPECT_EQ(engine.CallCount("CreateCoreWebView2EnvironmentWithOptions"), 0u);
    EXPECT_TRUE(Names("::remove_").empty());
    // No removal was recorded and a handler is still there: the registrations were carried over,
    // not made again.
    EXPECT_FALSE(webView->navigationStarting.Empty());
    ASSERT_TRUE(browser->HandleAllocated());
    EXPECT_EQ(controller->parentWindow, browser->WindowHandle());
    EXPECT_EQ(controller->visible, TRUE);
    EXPECT_EQ(initialized, 0);
    FreeNow(second);
    FreeNow(first);
    PumpPending();
  }
}

// The usual control: its window is made anew inside the new parent, and with
// it the engine. The old controller is closed and asked nothing afterwards.
TEST_F(View, MovingToAnotherFormStartsTheEngineAgain) {
  // Here too the target form is tried with and without a window; in both cases the engine must
  // come up exactly once more.
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "a shown form" : "a form without a window yet");
    TForm* first = NewForm();
    TVuvWebBrowser* browser = StartedBrowser(first);
    TVuvWinWebBrowser* backEnd = BackEndOf(browser);
    ComPtr<fake_engine::Controller> controller = engine.LastController();
    int initialized = 0;
    browser->OnInitialized = [&](TObject*) { ++initialized; };
    engine.ClearCalls();

    TForm* second = NewForm(shown);
    browser->SetParent(second);
    if (!shown) second->Show();
    // The restart is finished only when the event fires, so the checks on the new controller have
    // to wait for it.
    ASSERT_TRUE(PumpUntil([&] { return initialized == 1; })) << "the engine did not come up again";

    EXPECT_TRUE(controller->closed());
    EXPECT_NE(backEnd->WebBrowserController(), controller.Get());
    EXPECT_EQ(engine.LastController()->parentWindow, browser->WindowHandle());
    const std::vector<std::string> names = Names("ICoreWebView2");
    const auto closed = std::find(names.begin(), names.end(), "ICoreWebView2Controller::Close");
    ASSERT_NE(closed, names.end());
    // The new controller uses the same interface name as the old one, so only the calls between
    // Close and the next creation can be blamed on the closed one. The search starts behind Close
    // itself, and the "::" in the prefix keeps other interfaces out.
    const auto next = std::find(closed, names.end(), "ICoreWebView2Environment::CreateCoreWebView2Controller");
    EXPECT_EQ(std::count_if(closed + 1, next,
                            [](const std::string& n) { return n.starts_with("ICoreWebView2Controller::"); }),
              0)
        << "a closed controller was used";
    FreeNow(second);
    FreeNow(first);
    PumpPending();
  }
}

// --- focus ---------------------------------------------------------------------

class ViewFocus : public EdgeTest {
 protected:
  // A second control takes the focus, so every test begins with the browser inactive. Messages are
  // pumped before the calls are cleared, so that focus work left over from start-up is not counted
  // later.
  void SetUp() override {
    EdgeTest::SetUp();
    form = NewForm();
    other = new TCustomControl(form);
    other->SetBounds(0, 400, 50, 50);
    other->SetParent(form);
    browser = StartedBrowser(form);
    controller = engine.LastController();
    other->SetFocus();
    ASSERT_EQ(form->GetActiveControl(), other);
    PumpPending();
    engine.ClearCalls();
  }
  void TearDown() override {
    // Dropped before the base class winds down, so that the test's own reference does not keep the
    // controller alive during that.
    controller.Reset();
    EdgeTest::TearDown();
  }

  // The three plain pointers are not owned here: the form belongs to the fixture's bookkeeping and
  // owns the two controls.
  TForm* form = nullptr;
  TCustomControl* other = nullptr;
  TVuvWebBrowser* browser = nullptr;
  ComPtr<fake_engine::Controller> controller;
};

// MoveFocus has to be called during SetFocus itself, before any message is pumped.
TEST_F(ViewFocus, FocusingTheControlMovesTheFocusIntoTheViewOnce) {
  browser->SetFocus();
  ASSERT_EQ(engine.CallCount("ICoreWebView2Controller::MoveFocus"), 1u);
  EXPECT_EQ(engine.LastCall("ICoreWebView2Controller::MoveFocus")->args.at(0),
            std::to_string(static_cast<int>(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)));
  // The engine answers with GotFocus; that hand-over does not ask again.
  ASSERT_TRUE(PumpUntil([&] { return controller->focused; }));
  // Pumping again after the engine has the focus gives a wrongly repeated request time to show up.
  PumpPending();
  EXPECT_EQ(form->GetActiveControl(), browser);
  EXPECT_EQ(engine.CallCount("ICoreWebView2Controller::MoveFocus"), 1u);
}

// The focus is already inside the view, so the form only records the browser as active; asking the
// engine to move it would send the two round in a circle.
TEST_F(ViewFocus, FocusFromTheEngineMakesTheControlActiveWithoutMovingItBack) {
  controller->RaiseGotFocus();
  EXPECT_EQ(form->GetActiveControl(), browser);
  EXPECT_TRUE(browser->Focused());
  PumpPending();
  EXPECT_EQ(engine.CallCount("ICoreWebView2Controller::MoveFocus"), 0u);
}

TEST_F(ViewFocus, LosingTheFocusClearsTheActiveControlOnlyWhenItIsThisOne) {
  // Browser active: cleared. Another control active: left alone.
  controller->RaiseGotFocus();
  ASSERT_EQ(form->GetActiveControl(), browser);
  controller->RaiseLostFocus();
  EXPECT_EQ(form->GetActiveControl(), nullptr);

  other->SetFocus();
  ASSERT_EQ(form->GetActiveControl(), other);
  // The active control is another one this time, so the engine's report must not take that away.
  controller->RaiseLostFocus();
  EXPECT_EQ(form->GetActiveControl(), other);
  EXPECT_EQ(engine.CallCount("ICoreWebView2Controller::MoveFocus"), 0u);
}

// Both directions are tried: a gained focus leaves the other control active, and a lost focus
// leaves the browser active. Design mode is switched off in between, because only then can the
// browser become active for the second half.
TEST_F(ViewFocus, InTheDesignerFocusChangesFromTheEngineAreIgnored) {
  browser->SetDesigning(true);
  controller->RaiseGotFocus();
  EXPECT_EQ(form->GetActiveControl(), other);
  browser->SetDesigning(false);
  controller->RaiseGotFocus();
  ASSERT_EQ(form->GetActiveControl(), browser);
  browser->SetDesigning(true);
  controller->RaiseLostFocus();
  EXPECT_EQ(form->GetActiveControl(), browser);
  browser->SetDesigning(false);
}

}  // namespace
}  // namespace edge_test
