// A person's input reaching the page in the engine's view, through the X
// server: typing (a layout's accented and non-Latin letters and characters
// beyond 16 bits too), editing keys, focus keys, the clipboard shared with
// other programs, the wheel, selecting with the pointer, the pointer
// leaving, and <select> lists. On both ways of showing the page (the
// browser's own windows show lists only on the first).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_clipboard.h"
#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"

namespace {

template <class Fixture>
class InputBothWays : public Fixture {
 protected:
  // Shows the page and clicks at a point of it, which gives it the focus.
  void Open(const std::string& path, const std::string& html, POINT click = {200, 40}) {
    this->site_.Page(path, html);
    GdkWindow* shown = this->ShownTopLevel(this->host_);
    ASSERT_NE(shown, nullptr);
    // Clicked only once it is on the screen, as a person would.
    ASSERT_TRUE(WaitLong([shown] { return XIsViewable(GDK_WINDOW_XID(shown)); }));
    ASSERT_TRUE(this->Navigate(this->site_.Url(path)));
    // Clicked once it shows: the browser drops input before a page's first paint.
    ASSERT_EQ(Await(u"performance.getEntriesByType('paint').length > 0", "true"), "true") << "the page never showed";
    ClickAt(click);
  }

  POINT OnScreen(POINT client) {
    ClientToScreen(this->View(), &client);
    return client;
  }

  void ClickAt(POINT client, int times = 1) {
    const POINT at = OnScreen(client);
    XClickAt(at.x, at.y, 1, times);
  }

  // The script's value once it equals `expected` (JSON text), or the last one seen.
  std::string Await(const std::u16string& script, const std::string& expected) {
    std::string seen;
    WaitLong([&] { return (seen = this->Eval(script)) == expected; });
    return seen;
  }

  XTypist keys_;
};
using BothWays = ::testing::Types<EngineView, EngineViewFrames>;
TYPED_TEST_SUITE(InputBothWays, BothWays);

constexpr char kField[] =
    "<body style=\"margin:0\"><input id=\"f\" style=\"width:380px;height:60px;font-size:30px\">"
    "<input id=\"g\" style=\"width:380px;height:60px\"></body>";

TYPED_TEST(InputBothWays, TypedTextLandsInTheFocusedField) {
  this->Open("/field.html", kField);
  ASSERT_EQ(this->Await(u"document.activeElement.id", "\"f\""), "\"f\"") << "the click did not focus the field";
  // Plain and shifted keys of the layout, then letters a layout gives on
  // keys of their own: accented, Cyrillic, and one beyond 16 bits.
  this->keys_.Type("aB7!\u00e9\u0436\U0001F600");
  EXPECT_EQ(this->Await(u"document.getElementById('f').value", "\"aB7!\u00e9\u0436\U0001F600\""),
            "\"aB7!\u00e9\u0436\U0001F600\"");
  // A dead key and the letter after it make one accented letter.
  this->keys_.Tap(XK_dead_acute);
  this->keys_.Tap(XK_e);
  EXPECT_EQ(this->Await(u"document.getElementById('f').value.endsWith('\u00e9')", "true"), "true");
}

TYPED_TEST(InputBothWays, EditingKeysEditTheField) {
  this->Open("/field.html", kField);
  ASSERT_EQ(this->Await(u"document.activeElement.id", "\"f\""), "\"f\"");
  const std::u16string value = u"document.getElementById('f').value";
  this->keys_.Type("hello");
  ASSERT_EQ(this->Await(value, "\"hello\""), "\"hello\"");

  struct Step {
    const char* name;
    std::vector<std::pair<KeySym, std::vector<KeySym>>> taps;
    const char* expected;
  };
  const std::vector<Step> steps = {
      {"Home, Delete", {{XK_Home, {}}, {XK_Delete, {}}}, "\"ello\""},
      {"End, Backspace", {{XK_End, {}}, {XK_BackSpace, {}}}, "\"ell\""},
      {"Left twice, a letter", {{XK_Left, {}}, {XK_Left, {}}, {XK_x, {}}}, "\"exll\""},
      {"Right, Shift+Home selects, a letter replaces", {{XK_Right, {}}, {XK_Home, {XK_Shift_L}}, {XK_y, {}}}, "\"yl\""},
      {"Control+A selects all, a letter replaces", {{XK_a, {XK_Control_L}}, {XK_z, {}}}, "\"z\""},
      {"Control+Z undoes", {{XK_z, {XK_Control_L}}}, "\"yl\""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [keysym, held] : step.taps) this->keys_.Tap(keysym, held);
    EXPECT_EQ(this->Await(value, step.expected), step.expected);
  }
}

TYPED_TEST(InputBothWays, TabMovesTheFocusAndEnterSubmits) {
  this->Open("/form.html",
             "<body style=\"margin:0\"><form onsubmit=\"event.preventDefault(); window.submitted = "
             "document.getElementById('a').value + '/' + document.getElementById('b').value\">"
             "<input id=\"a\" style=\"width:380px;height:60px\"><input id=\"b\" style=\"width:380px;height:60px\">"
             "<button>go</button></form></body>");
  ASSERT_EQ(this->Await(u"document.activeElement.id", "\"a\""), "\"a\"");
  this->keys_.Type("one");
  this->keys_.Tap(XK_Tab);
  EXPECT_EQ(this->Await(u"document.activeElement.id", "\"b\""), "\"b\"") << "Tab";
  this->keys_.Type("two");
  this->keys_.Tap(XK_Tab, {XK_Shift_L});
  EXPECT_EQ(this->Await(u"document.activeElement.id", "\"a\""), "\"a\"") << "Shift+Tab";
  this->keys_.Tap(XK_Return);
  EXPECT_EQ(this->Await(u"window.submitted", "\"one/two\""), "\"one/two\"") << "Enter";
}

TYPED_TEST(InputBothWays, TheClipboardKeysShareTheClipboardWithOtherPrograms) {
  this->Open("/field.html", kField);
  ASSERT_EQ(this->Await(u"document.activeElement.id", "\"f\""), "\"f\"");
  const std::u16string value = u"document.getElementById('f').value";
  OtherClipboard other;
  ASSERT_TRUE(other.Started());

  // Pasted from another program.
  other.Offer("from elsewhere \u00e9");
  this->keys_.Tap(XK_v, {XK_Control_L});
  ASSERT_EQ(this->Await(value, "\"from elsewhere \u00e9\""), "\"from elsewhere \u00e9\"");

  // Copied out to it, and cut.
  this->keys_.Tap(XK_a, {XK_Control_L});
  this->keys_.Tap(XK_c, {XK_Control_L});
  std::string read;
  EXPECT_TRUE(WaitLong([&] { return (read = other.Read()) == "from elsewhere \u00e9"; })) << read;
  this->keys_.Tap(XK_End);
  this->keys_.Tap(XK_Left, {XK_Shift_L});
  this->keys_.Tap(XK_x, {XK_Control_L});
  EXPECT_TRUE(WaitLong([&] { return (read = other.Read()) == "\u00e9"; })) << read;
  EXPECT_EQ(this->Await(value, "\"from elsewhere \""), "\"from elsewhere \"");
}

TYPED_TEST(InputBothWays, TheWheelScrollsUprightAndSideways) {
  this->Open("/tall.html",
             "<body style=\"margin:0\"><div style=\"width:3000px;height:3000px;"
             "background:linear-gradient(#fff,#000)\"></div></body>",
             POINT{200, 150});
  const POINT at = this->OnScreen(POINT{200, 150});
  struct Turn {
    const char* name;
    unsigned button;
    std::vector<KeySym> held;
    const char16_t* moved;
  };
  for (const Turn& turn : {Turn{"down", 5, {}, u"window.scrollY > 0 && window.scrollX == 0"},
                           Turn{"Shift turns it sideways", 5, {XK_Shift_L}, u"window.scrollX > 0"},
                           Turn{"up", 4, {}, u"window.scrollY == 0"},
                           Turn{"the sideways wheel back", 6, {}, u"window.scrollX == 0"}}) {
    SCOPED_TRACE(turn.name);
    for (KeySym key : turn.held) this->keys_.Press(key);
    for (int notch = 0; notch < 3; ++notch) XClickAt(at.x, at.y, turn.button);
    for (KeySym key : turn.held) this->keys_.Release(key);
    EXPECT_EQ(this->Await(turn.moved, "true"), "true")
        << this->Eval(u"[window.scrollX, window.scrollY].join()");
  }
}

TYPED_TEST(InputBothWays, ThePointerSelectsTextAndLeaves) {
  this->Open("/text.html",
             "<body style=\"margin:0;font:30px monospace\"><p id=\"p\" style=\"margin:0\">alpha bravo charlie</p>"
             "<script>window.left = 0; document.documentElement.addEventListener('mouseleave', "
             "() => ++window.left); window.downs = 0; window.ups = 0;"
             "addEventListener('mousedown', () => ++window.downs); addEventListener('mouseup', () => ++window.ups);"
             "</script></body>",
             POINT{300, 250});
  // Two quick clicks on a word select it.
  this->ClickAt(POINT{30, 15}, 2);
  EXPECT_EQ(this->Await(u"getSelection().toString().trim()", "\"alpha\""), "\"alpha\"");

  // A drag from the start of the text selects what it passed. A window
  // manager holds the pointer's events after each press until it has looked
  // at it: the hand moves on once the page felt the press, as a person's
  // does once the button is down.
  const POINT from = this->OnScreen(POINT{1, 15});
  const POINT to = this->OnScreen(POINT{160, 15});
  XClickAt(from.x + 200, from.y + 200);  // away, so the next press starts anew
  ASSERT_EQ(this->Await(u"window.ups", "4"), "4");
  XMoveTo(from.x, from.y);
  XButton(1, true);
  ASSERT_EQ(this->Await(u"window.downs", "5"), "5");
  for (int x = from.x; x <= to.x; x += 20) XMoveTo(x, from.y);
  XMoveTo(to.x, to.y);
  XButton(1, false);
  EXPECT_EQ(this->Await(u"getSelection().toString()", "\"alpha bra\""), "\"alpha bra\"");

  // Off the window altogether: the page hears the pointer leave.
  XMoveTo(1200, 1000);
  EXPECT_EQ(this->Await(u"window.left > 0", "true"), "true");
}

// The lists of <select> elements open in a window of the browser's own: on
// the page's own window, with or without a window manager.
class SelectList : public InputBothWays<EngineView> {};

TEST_F(SelectList, OpensAndAChoiceIsMadeWithTheMouseOrTheKeys) {
  Open("/select.html",
       "<body style=\"margin:0\"><select id=\"s\" style=\"width:200px;height:40px;font-size:20px\" "
       "onchange=\"window.changes = (window.changes || 0) + 1\">"
       "<option>one</option><option>two</option><option>three</option></select></body>",
       POINT{300, 250});
  const std::u16string value = u"document.getElementById('s').value";
  const std::vector<Window> before = XWindowsOnScreen();
  std::vector<Window> opened;
  const auto listOpen = [&] { return WaitLong([&] { return !(opened = XWindowsOpenedSince(before)).empty(); }); };
  const auto listClosed = [&] { return WaitLong([&] { return XWindowsOpenedSince(before).empty(); }); };
  // A person sees the list drawn before choosing from it; the browser may
  // take a moment after showing its window to take input for the list.
  const auto lookAtTheList = [] { PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300)); };

  // Clicked open, and the last option clicked.
  ClickAt(POINT{100, 20});
  ASSERT_TRUE(listOpen()) << "the list did not open";
  lookAtTheList();
  const XRectangle list = XScreenBoundsOf(opened.back());
  XClickAt(list.x + list.width / 2, list.y + list.height * 5 / 6);
  EXPECT_EQ(Await(value, "\"three\""), "\"three\"");
  EXPECT_TRUE(listClosed()) << "the list stayed open";

  // Opened with the keys, a choice made with them.
  keys_.Tap(XK_Down, {XK_Alt_L});
  ASSERT_TRUE(listOpen()) << "Alt+Down did not open the list";
  lookAtTheList();
  keys_.Tap(XK_Up);
  keys_.Tap(XK_Return);
  EXPECT_EQ(Await(value, "\"two\""), "\"two\"");
  EXPECT_TRUE(listClosed());

  // Escape closes it without a choice.
  ClickAt(POINT{100, 20});
  ASSERT_TRUE(listOpen());
  lookAtTheList();
  keys_.Tap(XK_Escape);
  EXPECT_TRUE(listClosed()) << "Escape left the list open";
  EXPECT_EQ(Eval(value), "\"two\"");
  EXPECT_EQ(Eval(u"window.changes"), "2");

  // With the list gone the keys come through the view again, where the host
  // sees its accelerator keys first.
  std::vector<UINT> accelerators;
  EventRegistrationToken token{};
  controller_->add_AcceleratorKeyPressed(
      MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          [&](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            UINT key = 0;
            args->get_VirtualKey(&key);
            accelerators.push_back(key);
          })
          .Get(),
      &token);
  keys_.Tap(XK_F7);  // VK_F1 + 6
  EXPECT_TRUE(WaitLong([&] { return std::ranges::count(accelerators, VK_F1 + 6) > 0; }))
      << "the keys stayed with the browser's window";
  controller_->remove_AcceleratorKeyPressed(token);
}

}  // namespace
