/*
 * Takes forms from stored design text through creation, showing, closing and freeing, and runs the
 * application's message loop until a close, another thread or a signal ends it. TFormsProbe
 * supplies the design and logs its handlers in static members, which FormsTest resets before each
 * test; the fixture also starts a fresh application and checks afterwards that no form or window
 * remains. Messages belong to a thread's queue, so a task posted before Run waits there until the
 * loop dispatches it. Tests that call Run hold a LoopDeadline, which ends a stuck loop from a
 * second thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/window/messages.h"
#include "runtime/window/window.h"
#include "vcl/forms/application.h"
#include "vcl/forms/design_reader.h"
#include "vcl/forms/form.h"
#include "vcl/forms/termination_signals.h"

namespace {

using namespace std::chrono_literals;

std::string Utf8(const String& s) { return runtime::ToUtf8(s); }

// A form whose stored design a test chooses, with published handlers that
// log, and a count of live instances.
class TFormsProbe : public TForm {
  VUV_CLASS(TFormsProbe, TForm)

 public:
  // Counted here and in the destructor, not in the handlers, so that a form freed without its
  // OnDestroy is still accounted for.
  explicit TFormsProbe(TComponent* AOwner) : TForm(AOwner) { ++live; }
  ~TFormsProbe() override { --live; }

  // Returns the shared text because CreateForm constructs the form itself: a test has no instance
  // to configure beforehand and must set the design before it asks for a form.
  String StoredDesign() const override { return design; }

  void FormCreate(TObject* Sender) {
    events.push_back("create");
    // Kept so that a test can tell whether the design's properties were already in place when
    // OnCreate ran.
    captionAtCreate = GetCaption();
    createSender = Sender;
    // Something for OnDestroy to find still there.
    auto* helper = new TComponent(this);
    helper->SetName(u"Helper");
    // Thrown last, when the event is logged and the helper exists, so the form has something to
    // clean up when creation fails.
    if (throwInCreate) throw EInvalidOperation(u"create failed");
  }
  void FormDestroy(TObject*) {
    events.push_back("destroy");
    componentsAtDestroy = ComponentCount();
  }
  void FormShow(TObject*) {
    events.push_back("show");
    // Sampled inside the handler, since only here can a test learn whether the window was already
    // visible when OnShow ran.
    visibleAtShow = HandleAllocated() && IsWindowVisible(WindowHandle());
  }

  static inline String design;
  static inline int live = 0;
  static inline bool throwInCreate = false;
  static inline std::vector<std::string> events;
  String captionAtCreate;
  TObject* createSender = nullptr;
  // Stays -1 until OnDestroy runs, which keeps "never ran" apart from a count of zero.
  int componentsAtDestroy = -1;
  bool visibleAtShow = false;
};

// A design binds its events by these names, as in OnCreate = FormCreate. The lookup ignores case,
// and a name that is not registered makes reading the design fail.
VUV_REGISTER_CLASS(TFormsProbe) {
  c.Method(u"FormCreate", &TFormsProbe::FormCreate);
  c.Method(u"FormDestroy", &TFormsProbe::FormDestroy);
  c.Method(u"FormShow", &TFormsProbe::FormShow);
}

// Binds the three logging handlers and sets no other property, for tests that care about the order
// of events.
const char16_t* const kPlainDesign =
    u"object FormsProbe: TFormsProbe\n"
    u"  OnCreate = FormCreate\n"
    u"  OnDestroy = FormDestroy\n"
    u"  OnShow = FormShow\n"
    u"end\n";

// Ends a message loop that has not ended by itself in time, failing the test,
// so that a fault cannot hang the run.
class LoopDeadline {
 public:
  // Notes the constructing thread as the one to stop, so the object must be made on the thread
  // that will run the loop.
  explicit LoopDeadline(std::chrono::seconds limit = 10s) : loopThread_(GetCurrentThreadId()) {
    watcher_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The predicate is checked before waiting as well, so a loop that ends before the watcher
      // gets here is not missed. True means the loop ended in time.
      if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
      expired_ = true;
      // Terminate is posted, not called from the watcher: the task runs on the loop's own thread,
      // and its arrival also wakes a loop that is idle.
      runtime::PostTask(loopThread_, [] { Application()->Terminate(); });
    });
  }
  // Tests enclose Run in braces so that this runs as soon as the loop returns; otherwise the
  // checks that follow would use up the time limit as well.
  ~LoopDeadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    // Joining comes before expired_ is read, so the watcher can no longer change it, and before
    // the mutex and condition it uses are destroyed.
    watcher_.join();
    EXPECT_FALSE(expired_) << "the loop did not end by itself";
  }

 private:
  DWORD loopThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watcher_;
};

// Posts to the calling thread's own queue, so nothing runs until that thread dispatches messages.
// Tasks that capture a test's locals by reference must therefore be dispatched before the test
// returns.
void PostToLoop(std::function<void()> task) { ASSERT_TRUE(runtime::PostTask(GetCurrentThreadId(), std::move(task))); }

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the resets because freeing leftover forms runs their OnDestroy, which would log
    // events and change the live count.
    DoneApplication();
    TFormsProbe::design = kPlainDesign;
    TFormsProbe::live = 0;
    TFormsProbe::throwInCreate = false;
    TFormsProbe::events.clear();
    // Windows without a parent are counted before the application is initialized, and again after
    // it is gone, so the two numbers must match.
    windowsBefore = GetChildWindows(0).size();
    Application()->Initialize();
  }
  void TearDown() override {
    DoneApplication();
    EXPECT_EQ(TFormsProbe::live, 0) << "forms leaked";
    EXPECT_EQ(GetChildWindows(0).size(), windowsBefore) << "windows left behind";
    // Nothing a test posted may reach the next one.
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // The first form a test creates this way becomes the main form; later ones do not.
  static TFormsProbe* NewForm() {
    TFormsProbe* form = nullptr;
    Application()->CreateForm(form);
    return form;
  }

  std::size_t windowsBefore = 0;
};

// --- stored designs ---------------------------------------------------------

TEST_F(FormsTest, DesignIsReadThroughPublishedPropertiesBeforeOnCreate) {
  // The text mixes in spellings that have to be understood: a doubled quote for one apostrophe,
  // #13#10 for a line break, and FSITALIC and formdestroy in the wrong case.
  TFormsProbe::design =
      u"object Form1: TFormsProbe\n"
      u"  Left = 12\n"
      u"  Top = -34\n"
      u"  Caption = 'It''s'#13#10'two lines, '\n"
      u"  ClientHeight = 430\n"
      u"  ClientWidth = 635\n"
      u"  Color = clWindow\n"
      u"  Font.Charset = ANSI_CHARSET\n"
      u"  Font.Color = $000000FF\n"
      u"  Font.Height = -13\n"
      u"  Font.Name = 'Segoe UI'\n"
      u"  Font.Style = [fsBold, FSITALIC]\n"
      u"  OldCreateOrder = False\n"
      u"  OnCreate = FormCreate\n"
      u"  OnDestroy = formdestroy\n"
      u"  OnShow = FormShow\n"
      u"  PixelsPerInch = 120\n"
      u"  TextHeight = 15\n"
      u"end\n";
  TFormsProbe* form = NewForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetName(), u"Form1");
  EXPECT_EQ(form->GetLeft(), 12);
  EXPECT_EQ(form->GetTop(), -34);
  EXPECT_EQ(form->GetCaption(), u"It's\r\ntwo lines, ");
  EXPECT_EQ(form->GetClientWidth(), 635);
  EXPECT_EQ(form->GetClientHeight(), 430);
  EXPECT_EQ(form->GetColor(), clWindow);
  EXPECT_EQ(form->GetFont()->GetCharset(), ANSI_CHARSET);
  // Colors keep red in the lowest byte, so $000000FF is red and not blue.
  EXPECT_EQ(form->GetFont()->GetColor(), clRed);
  EXPECT_EQ(form->GetFont()->GetHeight(), -13);
  EXPECT_EQ(form->GetFont()->GetName(), u"Segoe UI");
  EXPECT_EQ(form->GetFont()->GetStyle(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(form->GetPixelsPerInch(), 120);
  EXPECT_EQ(form->GetTextHeight(), 15);
  EXPECT_FALSE(form->GetOldCreateOrder());

  // OnCreate ran once, after the design was read, with the form as sender.
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create"}));
  EXPECT_EQ(form->captionAtCreate, form->GetCaption());
  EXPECT_EQ(form->createSender, form);
  EXPECT_FALSE(form->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form->ComponentState().Contains(csReading));
  // Reading a design shows nothing.
  EXPECT_FALSE(form->HandleAllocated());
}

TEST_F(FormsTest, DesignValuesAsTheFormDesignerWritesThem) {
  // The starting values differ from what the first cases set, Arial against Tahoma and red against
  // clBtnFace, so a line that is silently ignored shows up. The cases share this form, and each
  // starts from what the one before left.
  TFormsProbe* form = NewForm();
  TFont* font = form->GetFont();
  font->SetName(u"Arial");
  font->SetCharset(ANSI_CHARSET);
  font->SetStyle({fsBold, fsUnderline});
  form->SetColor(clRed);

  struct Case {
    const char16_t* line;
    std::function<bool(TFormsProbe&)> holds;
  };
  // $FF00000F and -16777201 are the same 32 bits, read unsigned and signed, and both mean
  // clBtnFace. In '''' the outer quotes delimit and the inner pair is one apostrophe. #8364 is
  // decimal for U+20AC. The Tag value does not fit in 32 bits, so it must not pass through a
  // narrower integer.
  const std::vector<Case> cases = {
      {u"Font.Name = 'Tahoma'", [](TFormsProbe& f) { return f.GetFont()->GetName() == u"Tahoma"; }},
      {u"Color = clBtnFace", [](TFormsProbe& f) { return f.GetColor() == clBtnFace; }},
      {u"Color = $FF00000F", [](TFormsProbe& f) { return f.GetColor() == clBtnFace; }},
      {u"Color = $00F0F0F0", [](TFormsProbe& f) { return f.GetColor() == 0xF0F0F0; }},
      {u"Color = -16777201", [](TFormsProbe& f) { return f.GetColor() == clBtnFace; }},
      {u"Font.Charset = DEFAULT_CHARSET", [](TFormsProbe& f) { return f.GetFont()->GetCharset() == DEFAULT_CHARSET; }},
      {u"Font.Charset = 2", [](TFormsProbe& f) { return f.GetFont()->GetCharset() == SYMBOL_CHARSET; }},
      {u"Font.Style = []", [](TFormsProbe& f) { return f.GetFont()->GetStyle().Empty(); }},
      {u"Font.Style = [fsBold]", [](TFormsProbe& f) { return f.GetFont()->GetStyle() == TFontStyles{fsBold}; }},
      {u"Font.Style = [ fsItalic , fsStrikeOut ]",
       [](TFormsProbe& f) { return f.GetFont()->GetStyle() == (TFontStyles{fsItalic, fsStrikeOut}); }},
      {u"Font.Pitch = FPFIXED", [](TFormsProbe& f) { return f.GetFont()->GetPitch() == fpFixed; }},
      {u"OldCreateOrder = true", [](TFormsProbe& f) { return f.GetOldCreateOrder(); }},
      {u"Caption = ''", [](TFormsProbe& f) { return f.GetCaption().empty(); }},
      {u"Caption = ''''", [](TFormsProbe& f) { return f.GetCaption() == u"'"; }},
      {u"Caption = #65#66'C'#68", [](TFormsProbe& f) { return f.GetCaption() == u"ABCD"; }},
      {u"Caption = #8364' sign'", [](TFormsProbe& f) { return f.GetCaption() == u"\u20AC sign"; }},
      {u"Caption = 'a long ' +\n    'caption' +\n    #33",
       [](TFormsProbe& f) { return f.GetCaption() == u"a long caption!"; }},
      {u"Caption = 'x = y; end'", [](TFormsProbe& f) { return f.GetCaption() == u"x = y; end"; }},
      {u"Caption = 42", [](TFormsProbe& f) { return f.GetCaption() == u"42"; }},
      {u"ClientWidth = '321'", [](TFormsProbe& f) { return f.GetClientWidth() == 321; }},
      {u"Tag = 9000000000", [](TFormsProbe& f) { return f.GetTag() == 9000000000LL; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.line));
    ReadComponentDesign(*form, u"object Form1: TFormsProbe\n  " + String(c.line) + u"\nend");
    EXPECT_TRUE(c.holds(*form));
  }
}

// line counts from 1 within the whole design text; messagePart must occur in the error message.
struct MalformedCase {
  const char16_t* design;
  int line;
  const char16_t* messagePart;
};

// Line 2 binds OnDestroy, line 3 is the case's.
String DesignWithLine(const char16_t* line) {
  return u"object Form1: TFormsProbe\n  OnDestroy = FormDestroy\n  " + String(line) + u"\nend\n";
}

// The expected line is where reading fails, not where the statement starts: after 'abc' + the next
// line holds no string, so that case expects 4, while an unterminated string is reported on its
// own line, 3.
const std::vector<MalformedCase>& MalformedCases() {
  static const std::vector<MalformedCase> cases = {
      {u"Colour = clRed", 3, u"Colour"},
      {u"Font.Nope = 1", 3, u"Font.Nope"},
      {u"Caption.Text = 'x'", 3, u"Caption"},
      {u"OnCreate = NoSuchHandler", 3, u"NoSuchHandler"},
      {u"ClientWidth = 'wide'", 3, u"ClientWidth"},
      {u"ClientWidth = True", 3, u"True"},
      {u"OldCreateOrder = Maybe", 3, u"OldCreateOrder"},
      {u"Font.Style = [fsBold, fsHuge]", 3, u"fsHuge"},
      {u"Font.Style = [fsBold", 3, u"']'"},
      {u"Color = clNoSuchColor", 3, u"clNoSuchColor"},
      {u"Font.Charset = 300", 3, u"Charset"},
      {u"Font.Pitch = fpWobbly", 3, u"fpWobbly"},
      {u"Caption = 'abc", 3, u"unterminated"},
      {u"Caption = 'abc' +\n  Width = 3", 4, u"'+'"},
      {u"Caption = #", 3, u"'#'"},
      {u"Caption = #70000", 3, u"out of range"},
      {u"Color = $", 3, u"'$'"},
      {u"Caption 'x'", 3, u"'='"},
      {u"Name = '1bad'", 3, u"1bad"},
      {u"object Button1: TButton\n  end", 3, u"TButton"},
  };
  return cases;
}

const std::vector<MalformedCase>& MalformedWholeDesigns() {
  static const std::vector<MalformedCase> cases = {
      {u"object Form1: TOtherForm\nend\n", 1, u"TOtherForm"},
      {u"form Form1: TFormsProbe\nend\n", 1, u"'object'"},
      {u"object Form1: TFormsProbe\n  OnDestroy = FormDestroy\nend\nobject", 4, u"after"},
      {u"object Form1: TFormsProbe\n  OnDestroy = FormDestroy\n", 3, u"'end'"},
      {u"object Form1 TFormsProbe\nend\n", 1, u"':'"},
      {u"\n\nobject Form1: TFormsProbe\n  Caption = 'one'\n\n  Caption = ~\nend\n", 6, u"name"},
  };
  return cases;
}

// Accepts EReadError only; another exception type escapes and fails the test.
void ExpectReadError(const std::function<void()>& read, const MalformedCase& c) {
  try {
    read();
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    const String message = e.Message();
    EXPECT_NE(message.find(u"line " + runtime::IntToStr(c.line) + u":"), String::npos) << Utf8(message);
    EXPECT_NE(message.find(c.messagePart), String::npos) << Utf8(message);
    EXPECT_NE(message.find(u"TFormsProbe"), String::npos) << Utf8(message);
  }
}

TEST_F(FormsTest, MalformedDesignRaisesReadErrorAndLeavesNoHalfBuiltForm) {
  std::vector<MalformedCase> all;
  // The pointer stays null because DesignWithLine returns a temporary string that it could not
  // outlive. The texts are kept in designs instead, at the same index as their case in all.
  for (const MalformedCase& c : MalformedCases()) all.push_back({nullptr, c.line, c.messagePart});
  std::vector<String> designs;
  for (const MalformedCase& c : MalformedCases()) designs.push_back(DesignWithLine(c.design));
  for (const MalformedCase& c : MalformedWholeDesigns()) {
    all.push_back(c);
    designs.push_back(c.design);
  }

  const int componentsBefore = Application()->ComponentCount();
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(Utf8(designs[i]));
    TFormsProbe::design = designs[i];
    TFormsProbe::events.clear();
    TFormsProbe* form = nullptr;  // CreateForm sets it before reading the design
    ExpectReadError([&] { Application()->CreateForm(form); }, all[i]);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(TFormsProbe::live, 0);
    EXPECT_EQ(Application()->ComponentCount(), componentsBefore);
    EXPECT_EQ(Application()->MainForm(), nullptr);
    // Neither OnCreate nor the OnDestroy the design bound before failing ran.
    EXPECT_TRUE(TFormsProbe::events.empty());
  }

  // The application still creates forms afterwards.
  TFormsProbe::design = kPlainDesign;
  TFormsProbe* form = NewForm();
  EXPECT_EQ(Application()->MainForm(), form);
}

// Here the caller already owns the form, so a failed read must not free it. After each failure the
// loading flags have to be clear again, and at the end a correct design must still be read.
TEST_F(FormsTest, MalformedDesignReadIntoAnExistingFormLeavesItUsable) {
  TFormsProbe* form = NewForm();
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(Utf8(c.design));
    ExpectReadError([&] { ReadComponentDesign(*form, DesignWithLine(c.design)); }, c);
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form->ComponentState().Contains(csReading));
  }
  ExpectReadError([&] { ReadComponentDesign(*form, u""); }, {nullptr, 1, u"'object'"});
  ReadComponentDesign(*form, u"object Form1: TFormsProbe\n  Caption = 'fine'\nend");
  EXPECT_EQ(form->GetCaption(), u"fine");
}

TEST_F(FormsTest, SecondFormOfAClassGetsAUniqueName) {
  // The three forms read the same name from this text and share one owner, so the later ones get a
  // suffix: Form1_1, then Form1_2.
  TFormsProbe::design = u"object Form1: TFormsProbe\nend\n";
  TFormsProbe* first = NewForm();
  TFormsProbe* second = NewForm();
  TFormsProbe* third = NewForm();
  EXPECT_EQ(first->GetName(), u"Form1");
  EXPECT_EQ(second->GetName(), u"Form1_1");
  EXPECT_EQ(third->GetName(), u"Form1_2");
  EXPECT_EQ(Application()->MainForm(), first);
  EXPECT_EQ(Application()->FindComponent(u"form1_1"), second);
}

// --- create, show, close, destroy -------------------------------------------

TEST_F(FormsTest, OnCreateRunsAlsoWithOldCreateOrder) {
  TFormsProbe::design = u"object Form1: TFormsProbe\n  OldCreateOrder = True\n  OnCreate = FormCreate\nend\n";
  TFormsProbe* form = NewForm();
  EXPECT_TRUE(form->GetOldCreateOrder());
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create"}));
}

TEST_F(FormsTest, FailingOnCreateFreesTheFormAndRunsOnDestroy) {
  TFormsProbe::throwInCreate = true;
  TFormsProbe* form = nullptr;
  EXPECT_THROW(Application()->CreateForm(form), EInvalidOperation);
  // CreateForm had already stored the form here before OnCreate threw; unless it is cleared again,
  // the caller is left with a pointer to a freed form.
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(TFormsProbe::live, 0);
  EXPECT_EQ(Application()->ComponentCount(), 0);
  // What OnCreate set up before it failed gets its OnDestroy.
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create", "destroy"}));
}

TEST_F(FormsTest, OnDestroyRunsBeforeTheFormsComponentsAreFreed) {
  TFormsProbe* form = NewForm();
  ASSERT_NE(form->FindComponent(u"Helper"), nullptr);
  // Freed directly, not by the application, so the form itself has to drop out of the
  // application's components and its role as main form.
  form->Free();
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create", "destroy"}));
  EXPECT_EQ(TFormsProbe::live, 0);
  EXPECT_EQ(Application()->ComponentCount(), 0);
  EXPECT_EQ(Application()->MainForm(), nullptr);
}

TEST_F(FormsTest, DoneApplicationFreesEveryFormRunningOnDestroy) {
  // The counts live outside the forms because the forms are gone when they are checked. The
  // expected 1 is the helper that FormCreate added; 0 would mean the components were freed before
  // OnDestroy.
  int componentsAtDestroy[2] = {-1, -1};
  TFormsProbe* first = NewForm();
  TFormsProbe* second = NewForm();
  first->OnDestroy = [&](TObject*) { componentsAtDestroy[0] = first->ComponentCount(); };
  second->OnDestroy = [&](TObject*) { componentsAtDestroy[1] = second->ComponentCount(); };
  first->Show();
  EXPECT_EQ(Application()->MainForm(), first);

  DoneApplication();
  EXPECT_EQ(TFormsProbe::live, 0);
  EXPECT_EQ(componentsAtDestroy[0], 1);
  EXPECT_EQ(componentsAtDestroy[1], 1);
  // Application() creates an application when there is none, so this check has to ask
  // CurrentApplication, which does not.
  EXPECT_EQ(CurrentApplication(), nullptr);
}

TEST_F(FormsTest, FormOutlivingTheApplicationDoesNotBringItBack) {
  // Without an owner the form is not freed by DoneApplication. Plain new does not run
  // AfterConstruction, so the test calls it to get the design read and OnCreate run.
  auto* form = new TFormsProbe(nullptr);
  form->AfterConstruction();
  DoneApplication();
  form->Free();
  EXPECT_EQ(CurrentApplication(), nullptr);
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create", "destroy"}));
}

TEST_F(FormsTest, ShowCreatesTheWindowAndRunsOnShow) {
  TFormsProbe::design =
      u"object Form1: TFormsProbe\n  Left = 5\n  Top = 6\n  ClientWidth = 300\n  ClientHeight = 200\n"
      u"  Caption = 'Hello'\n  OnShow = FormShow\nend\n";
  TFormsProbe* form = NewForm();
  EXPECT_FALSE(form->GetVisible());
  form->Show();
  ASSERT_TRUE(form->HandleAllocated());
  const HWND hwnd = form->WindowHandle();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetParent(hwnd), 0U);
  EXPECT_EQ(GetWindowTextString(hwnd), u"Hello");
  RECT bounds{};
  GetWindowRect(hwnd, &bounds);
  // The window has no frame of its own: position 5,6 with a client area of 300 by 200 ends at
  // 305,206.
  EXPECT_EQ(bounds, (RECT{5, 6, 305, 206}));
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"show"}));
  EXPECT_TRUE(form->visibleAtShow);

  form->SetCaption(u"Renamed");
  EXPECT_EQ(GetWindowTextString(hwnd), u"Renamed");
  form->Hide();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  form->Show();
  // OnShow runs again because the form had been hidden in between.
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"show", "show"}));
}

TEST_F(FormsTest, FormPlacedInsideAnotherIsAChildWindowThere) {
  TFormsProbe* host = NewForm();
  TFormsProbe* embedded = NewForm();
  embedded->SetParent(host);
  embedded->SetBounds(10, 20, 100, 50);
  embedded->Show();
  host->Show();
  EXPECT_EQ(GetParent(embedded->WindowHandle()), host->WindowHandle());
  EXPECT_TRUE(IsWindowVisible(embedded->WindowHandle()));
  POINT origin{0, 0};
  ClientToScreen(embedded->WindowHandle(), &origin);
  // The embedded form's bounds are relative to the host, so its screen position is the host's
  // corner plus 10 and 20.
  EXPECT_EQ(origin.x, host->GetLeft() + 10);
  EXPECT_EQ(origin.y, host->GetTop() + 20);

  // Taken out again, it is a top-level window of its own.
  embedded->SetParent(nullptr);
  embedded->Show();
  EXPECT_EQ(GetParent(embedded->WindowHandle()), 0U);
}

TEST_F(FormsTest, MakingAControlActiveLeavesTheFocusInAWindowInsideIt) {
  TFormsProbe* form = NewForm();
  auto* control = new TWinControl(form);
  control->SetParent(form);
  control->SetBounds(10, 10, 200, 100);
  auto* other = new TWinControl(form);
  other->SetParent(form);
  other->SetBounds(10, 120, 200, 50);
  form->Show();
  // A window of another part of the program inside the control, holding the keys for it.
  WindowCreateParams params;
  params.parent = control->Handle();
  params.bounds = RECT{0, 0, 200, 100};
  params.visible = true;
  params.proc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  // Made directly through the window layer, so no TWinControl stands for it; the form can only
  // recognize it as lying inside control by its parent window.
  const HWND inside = CreateWindowW(params);

  // The focus must be inside before the control is made active, since the test is about not
  // pulling it back out to the control.
  SetFocus(inside);
  form->SetActiveControl(control);
  EXPECT_EQ(form->GetActiveControl(), control);
  EXPECT_EQ(GetFocus(), inside) << "the window inside the control keeps the keys";

  // From elsewhere the focus goes to the control itself.
  form->SetActiveControl(other);
  EXPECT_TRUE(other->Focused());
  form->SetActiveControl(control);
  EXPECT_TRUE(control->Focused());
  // No component owns this window, so the test destroys it and clears the focus itself.
  DestroyWindow(inside);
  SetFocus(0);
}

TEST_F(FormsTest, ClosingAFormThatIsNotMainFollowsOnClose) {
  TFormsProbe* main = NewForm();
  TFormsProbe* other = NewForm();
  other->Show();
  const HWND hwnd = other->WindowHandle();

  // The handler reads this by reference, so changing it between closes picks the next outcome
  // without a new handler.
  TCloseAction answer = caHide;
  int asked = 0;
  other->OnClose = [&](TObject* sender, TCloseAction& action) {
    EXPECT_EQ(sender, other);
    // On entry the action is already the default for a form that is not the main form: hide, not
    // free.
    EXPECT_EQ(action, caHide);
    ++asked;
    action = answer;
  };
  // WM_CLOSE sent to the window closes the form.
  answer = caNone;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  answer = caHide;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(Application()->Terminated());

  // caFree frees it once the messages already waiting are handled.
  other->Show();
  answer = caFree;
  other->Close();
  // Still 2: Close only queues the freeing, because the form's own methods are still on the call
  // stack. ProcessMessages then carries it out.
  EXPECT_EQ(TFormsProbe::live, 2);
  Application()->ProcessMessages();
  EXPECT_EQ(TFormsProbe::live, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(Application()->MainForm(), main);
  EXPECT_FALSE(Application()->Terminated());
}

TEST_F(FormsTest, ReleasedFormFreedMeanwhileIsNotFreedAgain) {
  // Takes the role of main form, so that closing the next one does not end the application.
  NewForm();
  TFormsProbe* other = NewForm();
  other->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  other->Show();
  other->Close();
  // The freeing queued by Close is still waiting at this point; when it is dispatched it must find
  // the form gone and do nothing.
  other->Free();
  EXPECT_EQ(TFormsProbe::live, 1);
  Application()->ProcessMessages();
  EXPECT_EQ(TFormsProbe::live, 1);

  // Nor when the application frees it first.
  TFormsProbe* third = NewForm();
  third->Release();
  DoneApplication();
  EXPECT_EQ(TFormsProbe::live, 0);
  // The queued release outlived its application too, so it is dispatched here to show that it does
  // not touch the freed form.
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// --- the application loop ---------------------------------------------------

TEST_F(FormsTest, RunShowsTheMainFormAndReturnsWhenItsWindowIsClosed) {
  TFormsProbe* form = NewForm();
  // Queued before Run starts, yet the window is already expected to be visible when the task runs,
  // so Run must show the main form before it dispatches.
  PostToLoop([form] {
    EXPECT_TRUE(IsWindowVisible(form->WindowHandle()));
    PostMessageW(form->WindowHandle(), WM_CLOSE, 0, 0);
  });
  {
    LoopDeadline deadline;
    Application()->Run();
  }
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(TFormsProbe::events, (std::vector<std::string>{"create", "show"}));
  // Closing the main form ends the loop; it does not free the form.
  EXPECT_EQ(TFormsProbe::live, 1);
  // Nothing is left behind for a later loop of this thread.
  EXPECT_EQ(runtime::PendingMessageCount(), 0U);
}

TEST_F(FormsTest, RunReturnsWhenAnotherThreadClosesTheMainForm) {
  TFormsProbe* form = NewForm();
  const DWORD loopThread = GetCurrentThreadId();
  std::thread closer;
  // The thread starts only once the form is shown, and it posts a task instead of touching the
  // form, so that Close runs on the loop's own thread.
  form->OnShow = [&](TObject*) {
    closer = std::thread([loopThread] {
      runtime::PostTask(loopThread, [] {
        if (TCustomForm* main = Application()->MainForm()) main->Close();
      });
    });
  };
  {
    LoopDeadline deadline;
    Application()->Run();
  }
  // closer holds no thread if OnShow never ran, and join would throw then. Destroying a running
  // thread without joining it would end the process.
  if (closer.joinable()) closer.join();
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(runtime::PendingMessageCount(), 0U);
}

TEST_F(FormsTest, SecondLoopIsNotEndedByTheFirstOnesTermination) {
  TFormsProbe* form = NewForm();
  form->Close();  // ends a loop that has not even started
  EXPECT_TRUE(Application()->Terminated());
  DoneApplication();

  // The next loop must wait, idle, for a close that comes later from another
  // thread; a quit message left over from the first would end it at once.
  Application()->Initialize();
  TFormsProbe* next = NewForm();
  const DWORD loopThread = GetCurrentThreadId();
  bool closedByTask = false;
  std::thread closer;
  next->OnShow = [&](TObject*) {
    closer = std::thread([&closedByTask, loopThread] {
      // Gives the loop time to go idle, so the close has to wake a waiting loop and does not
      // simply find its task in the queue.
      std::this_thread::sleep_for(50ms);
      runtime::PostTask(loopThread, [&closedByTask] {
        closedByTask = true;
        if (TCustomForm* main = Application()->MainForm()) main->Close();
      });
    });
  };
  {
    LoopDeadline deadline;
    Application()->Run();
  }
  if (closer.joinable()) closer.join();
  EXPECT_TRUE(closedByTask);
  // A loop that ended too early leaves the task behind; it refers to this
  // test's locals, so it runs now.
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(FormsTest, RunWithoutMainFormReturnsAtOnce) {
  LoopDeadline deadline(5s);
  Application()->Run();
  // Still false, which tells a loop with nothing to run for from one that was ended.
  EXPECT_FALSE(Application()->Terminated());
}

TEST_F(FormsTest, ProcessMessagesRunsWaitingTasksAndReturns) {
  std::vector<int> ran;
  PostToLoop([&] { ran.push_back(1); });
  // Posts another task while the queue is being worked off. ProcessMessages continues until the
  // queue is empty, so 3 runs in the same call.
  PostToLoop([&] {
    ran.push_back(2);
    PostToLoop([&] { ran.push_back(3); });
  });
  Application()->ProcessMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(runtime::PendingMessageCount(), 0U);
  Application()->ProcessMessages();  // nothing waiting: returns at once
  EXPECT_EQ(ran.size(), 3U);
}

TEST_F(FormsTest, ExceptionsInTasksAndWindowProceduresAreReportedAndTheLoopGoesOn) {
  TFormsProbe* form = NewForm();
  int closeRequests = 0;
  form->OnClose = [&](TObject*, TCloseAction&) {
    // The first close fails, so the main form stays open and the loop must live on until the
    // second request ends it.
    if (++closeRequests == 1) throw EInvalidOperation(u"close refused by a faulty handler");
  };
  bool afterFailures = false;
  PostToLoop([] { throw std::runtime_error("task failed on purpose"); });
  // Not derived from std::exception, so only a catch-all handler can stop it; it is reported as
  // unknown because it carries no message.
  PostToLoop([] { throw 17; });
  PostToLoop([form] { PostMessageW(form->WindowHandle(), WM_CLOSE, 0, 0); });
  // Tasks run in the order posted, so this one comes after both failures. Its WM_CLOSE lands
  // behind that of the task before: the first meets the throwing handler, the second ends the
  // loop.
  PostToLoop([&] {
    afterFailures = true;
    PostMessageW(form->WindowHandle(), WM_CLOSE, 0, 0);
  });
  testing::internal::CaptureStderr();
  {
    LoopDeadline deadline;
    Application()->Run();
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(afterFailures);
  EXPECT_EQ(closeRequests, 2);
  EXPECT_NE(errors.find("task failed on purpose"), std::string::npos) << errors;
  EXPECT_NE(errors.find("unknown"), std::string::npos) << errors;
  EXPECT_NE(errors.find("close refused by a faulty handler"), std::string::npos) << errors;
}

// --- termination signals ----------------------------------------------------

std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// With a null new set pthread_sigmask changes nothing and only reports the calling thread's mask.
bool Blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST_F(FormsTest, TerminationSignalClosesTheMainFormAndRunReturns) {
  // A process-wide signal reaches any thread that does not block it; with a
  // thread of an earlier test still about, it would end this process.
  for (int i = 0; i < 200 && ThreadCount() > 1; ++i) std::this_thread::sleep_for(10ms);
  // The loop above allows up to 2 s, 200 times 10 ms, because a joined thread can remain listed
  // for a moment.
  ASSERT_EQ(ThreadCount(), 1U) << "another thread would take the signal";
  ASSERT_FALSE(Blocked(SIGTERM));
  ASSERT_FALSE(Blocked(SIGINT));

  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    {
      // Must come before other threads start: a new thread inherits the mask, so the deadline's
      // watcher blocks the signals as well and cannot be the one that is ended by them.
      TerminationSignals signals;
      EXPECT_TRUE(Blocked(SIGTERM));
      EXPECT_TRUE(Blocked(SIGINT));
      TFormsProbe* form = NewForm();
      int closes = 0;
      form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
      signals.CloseMainFormOnSignal();
      // Sent from a task, so it arrives while the loop is running, and to the process as a whole,
      // as a signal from outside would be.
      PostToLoop([signal] { kill(getpid(), signal); });
      {
        LoopDeadline deadline;
        Application()->Run();
      }
      EXPECT_EQ(closes, 1);
      // Frees the form while closes, which its handler refers to, still exists. The second pass
      // also needs an application that is not yet terminated.
      DoneApplication();
      Application()->Initialize();
    }
    // The mask is as before, and no signal is left pending.
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_FALSE(Blocked(SIGINT));
    // A signal still pending when the mask was lifted would have been delivered and ended the
    // process; this confirms it was consumed.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, signal), 0);
  }
}

TEST_F(FormsTest, TerminationSignalWithoutMainFormTerminatesTheApplication) {
  for (int i = 0; i < 200 && ThreadCount() > 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(ThreadCount(), 1U) << "another thread would take the signal";
  {
    TerminationSignals signals;
    signals.CloseMainFormOnSignal();
    // Sent before the loop begins. As the signal is blocked, it stays pending until it is picked
    // up, and does not end the process.
    kill(getpid(), SIGTERM);
    // Run would return at once without a main form, so the test dispatches messages itself until
    // the application is terminated. Declared after signals, the deadline is destroyed first, and
    // its watcher is gone before the mask is restored.
    LoopDeadline deadline;
    while (!Application()->Terminated()) Application()->HandleMessage();
  }
  EXPECT_FALSE(Blocked(SIGTERM));
}

}  // namespace
