/*
 * Checks the program's main form in two ways. The fixture tests build it inside the test process:
 * the unit scope comes first, then the application, then the form, and teardown undoes this in the
 * opposite order. They look at the stored properties, the browser control the form creates,
 * resizing, popups and destruction. The last test instead starts the built program as a child
 * process and ends it with signals at different moments.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/unit1.h"
#include "runtime/window/window_backend.h"
#include "edge/units.h"
#include "tests/support/program_process.h"
#include "vcl/forms/application.h"

namespace {

// Counts how often a watched component is freed.
class FreeCounter : public TComponent {
 public:
  // Has no owner, so nothing else frees it and it can live on the test's stack.
  FreeCounter() : TComponent(nullptr) {}
  int freed = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Any removal reported to this object counts, whichever component it concerns, so it should
    // watch one component at a time.
    if (Operation == TOperation::opRemove) ++freed;
  }
};

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    Application()->Initialize();
    Application()->CreateForm(Form1);
  }
  void TearDown() override {
    DoneApplication();
    // The form went with the application, so the global is cleared to keep the next test from
    // seeing a dangling pointer.
    Form1 = nullptr;
    units_.reset();
  }

  std::unique_ptr<TUnitScope> units_;
};

TEST_F(Form1Test, StoredDesignShapesTheWindow) {
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->GetName(), u"Form1");
  EXPECT_EQ(Form1->GetCaption(), u"Form1");
  EXPECT_EQ(Form1->GetClientWidth(), 635);
  EXPECT_EQ(Form1->GetClientHeight(), 430);
  EXPECT_EQ(Form1->GetColor(), clBtnFace);
  EXPECT_EQ(Form1->GetFont()->GetName(), u"Tahoma");
  EXPECT_EQ(Form1->GetFont()->GetHeight(), -11);
  EXPECT_EQ(Form1->GetFont()->GetCharset(), DEFAULT_CHARSET);
  EXPECT_FALSE(Form1->GetOldCreateOrder());
  EXPECT_EQ(Form1->GetPixelsPerInch(), 96);
  EXPECT_EQ(Form1->GetTextHeight(), 13);
  EXPECT_EQ(Application()->MainForm(), Form1);
}

TEST_F(Form1Test, CreateHandlerBuildsTheControlWithItsBackEndAndHandlers) {
  TVuvWebBrowser* browser = Form1->WebBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetOwner(), Form1);
  EXPECT_EQ(browser->GetParent(), Form1);
  EXPECT_EQ(browser->GetAlign(), alClient);
  EXPECT_FALSE(browser->GetAlignWithMargins());
  EXPECT_TRUE(static_cast<bool>(browser->OnInitialized));
  EXPECT_TRUE(static_cast<bool>(browser->OnContextPopup));
  EXPECT_NE(browser->WebBrowser(), nullptr);
  // Before the engine is ready the show handler's navigation is dropped.
  Form1->Show();
  EXPECT_EQ(browser->GetURL(), u"");
}

TEST_F(Form1Test, ControlCoversTheClientAreaThroughEveryResize) {
  Form1->Show();
  TVuvWebBrowser* browser = Form1->WebBrowser();
  ASSERT_TRUE(browser->HandleAllocated());
  auto expectCovers = [&](int width, int height) {
    EXPECT_EQ(browser->BoundsRect(), (TRect{0, 0, width, height}));
    RECT native{};
    // The origin is expected at 0, 0 even after the form has moved to 10, 10, so this rectangle
    // does not follow the form's place on the screen. A failed assertion here leaves only the
    // lambda, and the test goes on to its next size.
    ASSERT_TRUE(GetWindowRect(browser->WindowHandle(), &native));
    EXPECT_EQ(native, (RECT{0, 0, width, height}));
  };
  expectCovers(635, 430);
  Form1->SetClientWidth(800);
  Form1->SetClientHeight(600);
  expectCovers(800, 600);
  // A resize that comes from the display (the user dragging the frame).
  MoveWindow(Form1->WindowHandle(), 10, 10, 320, 200, TRUE);
  expectCovers(320, 200);
  EXPECT_EQ(Form1->GetClientWidth(), 320);
}

TEST_F(Form1Test, ContextPopupOnTheControlIsHandledAndGoesNoFurther) {
  Form1->Show();
  TVuvWebBrowser* browser = Form1->WebBrowser();
  int formPopups = 0;
  Form1->OnContextPopup = [&](TObject*, TPoint, bool&) { ++formPopups; };
  bool sawHandled = false;
  // The form's own handler is copied before it is replaced, so the wrapper can still run it and
  // then record the Handled value it left.
  auto original = browser->OnContextPopup;
  browser->OnContextPopup = [&](TObject* Sender, TPoint MousePos, bool& Handled) {
    original(Sender, MousePos, Handled);
    sawHandled = Handled;
  };
  // Nothing pumps messages between these calls and the checks, so the injected press and release
  // must have their effect before InjectInput returns.
  runtime::InjectInput(browser->WindowHandle(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  runtime::InjectInput(browser->WindowHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(sawHandled);
  EXPECT_EQ(formPopups, 0);
}

TEST_F(Form1Test, DestroyingTheFormFreesTheControlExactlyOnce) {
  FreeCounter counter;
  TVuvWebBrowser* browser = Form1->WebBrowser();
  browser->FreeNotification(&counter);
  const int ownedBefore = Form1->ComponentCount();
  // TearDown calls DoneApplication a second time, so a repeated call has to be harmless.
  DoneApplication();
  Form1 = nullptr;
  EXPECT_EQ(counter.freed, 1);
  EXPECT_GE(ownedBefore, 1);
}

// Whether `pid` blocks `sig` (its SigBlk mask in /proc), waiting up to 30 s.
bool WaitUntilBlocked(pid_t pid, int sig) {
  // 1500 tries 20 ms apart make the 30 s. A status file that cannot be opened just yields no
  // lines, and the next try opens it afresh.
  for (int i = 0; i < 1500; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so a mask of 4000
      // shifted right by 14 leaves 1.
      if (line.rfind("SigBlk:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// At each moment of the engine's start (environment pending, controller
// pending, page shown) a signal ends the program cleanly.
TEST(Program, HeadlessRunEndsCleanlyOnTermination) {
  struct Case {
    int sig;
    int afterMs;
  };
  for (const auto [sig, afterMs] : {Case{SIGTERM, 150}, Case{SIGINT, 500}, Case{SIGHUP, 900}, Case{SIGTERM, 1500}}) {
    SCOPED_TRACE(afterMs);
    ProgramProcess program(VUV_PROGRAM_PATH, {});
    ASSERT_TRUE(program.Started());
    // The moments count from when the program routes signals to its loop: a
    // slow start (a sanitizer build, a loaded machine) must not turn a
    // signal into one the program never had a chance to handle.
    ASSERT_TRUE(WaitUntilBlocked(program.Pid(), sig)) << "the program never blocked signal " << sig;
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    program.Signal(sig);
    const std::optional<int> status = program.Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "the program did not end within 5 s of signal " << sig;
    // A signal's default action would end the program without a normal exit, so this tells a
    // handled signal from an unhandled one.
    ASSERT_TRUE(WIFEXITED(*status)) << "signal " << sig;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "signal " << sig;
  }
}

}  // namespace
