// Input from the display as window messages: buttons, motion, the wheel,
// keys with the text they type, and the display's focus. Keys and buttons
// come through the X server, as a person's do.

#include <optional>
#include <string>
#include <vector>

#include "runtime/window/gtk_internal.h"
#include "runtime/text/ustring.h"
#include "tests/display/display_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_input.h"

namespace {

// The tests put windows on the display, inject pointer and key input, and read the resulting
// window messages back from the fixture's log. Input arrives some time after it is sent, so a test
// waits for a message that ends the sequence, such as a release, before it checks the earlier
// ones. Message numbers, wParam flags and lParam coordinates are then compared with what the
// platform would send. The last test leaves the display out and asks the key map directly.
constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkRButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkMButton = 0x0010;

using GtkInputTest = DisplayTest;

// The low half of lParam is x and the high half y: 0x0011000C gives 12, 17.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Where a window's client point lies on the screen.
POINT OnScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

TEST_F(GtkInputTest, ButtonsArriveAtClientCoordinatesAndFocusTheWindow) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  const HWND other = Create(top, RECT{260, 50, 360, 200});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  // The child's place is settled some time after the window is shown; a click sent before that
  // could land outside it.
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(child, RECT{40, 50, 240, 200}); }));

  struct Case {
    unsigned button;
    UINT down;
    UINT up;
    WPARAM flag;
    bool contextMenu;
  };
  for (const Case& c : {Case{1, WM_LBUTTONDOWN, WM_LBUTTONUP, kMkLButton, false},
                        Case{3, WM_RBUTTONDOWN, WM_RBUTTONUP, kMkRButton, true},
                        Case{2, WM_MBUTTONDOWN, WM_MBUTTONUP, kMkMButton, false}}) {
    SCOPED_TRACE(c.button);
    // Each round starts with the focus on the sibling, so the click itself has to bring it to the
    // child. Without this the child would keep the focus from the round before, and no WM_SETFOCUS
    // would follow. The log is cleared afterwards, so that this call's own messages don't count.
    SetFocus(other);
    log_.Clear();
    const POINT at = OnScreen(child, POINT{12, 17});
    XClickAt(at.x, at.y, c.button);
    ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, c.up).empty(); }));

    const std::vector<LoggedMessage> buttons = log_.Of(child, {c.down, c.up});
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].message, c.down);
    EXPECT_EQ(PointOf(buttons[0].lParam), (POINT{12, 17}));
    // The flags tell the state after the event, so a button's own bit is set in its press and
    // clear in its release: for the left one, 1 and then 0. The mask leaves other bits out of the
    // comparison.
    EXPECT_EQ(buttons[0].wParam & c.flag, c.flag) << "the pressed button is down";
    EXPECT_EQ(PointOf(buttons[1].lParam), (POINT{12, 17}));
    EXPECT_EQ(buttons[1].wParam & c.flag, 0u) << "the released button is up";
    EXPECT_EQ(GetFocus(), child);
    EXPECT_EQ(log_.Of(child, WM_SETFOCUS).size(), 1u);
    EXPECT_TRUE(log_.Of(other, {c.down, c.up}).empty());

    const std::vector<LoggedMessage> menus = log_.Of(child, WM_CONTEXTMENU);
    if (c.contextMenu) {
      ASSERT_EQ(menus.size(), 1u);
      // Unlike the button messages, this one names the clicked window in wParam and gives the
      // point in screen coordinates, hence the comparison with the place clicked and not with 12,
      // 17.
      EXPECT_EQ(menus[0].wParam, child);
      EXPECT_EQ(PointOf(menus[0].lParam), at);
    } else {
      EXPECT_TRUE(menus.empty());
    }
  }
}

TEST_F(GtkInputTest, ASecondQuickPressIsADoubleClick) {
  const HWND top = Create(0, RECT{100, 100, 400, 300});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  log_.Clear();
  const POINT at = OnScreen(top, POINT{30, 40});
  // Button 1, clicked three times in a row at one spot. Waiting for the third release makes sure
  // that all three presses are in the log.
  XClickAt(at.x, at.y, 1, 3);
  ASSERT_TRUE(WaitFor([&] { return log_.Of(top, WM_LBUTTONUP).size() == 3; }));
  std::vector<UINT> presses;
  for (const LoggedMessage& entry : log_.Of(top, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) presses.push_back(entry.message);
  // The third press starts over, as on the platform.
  EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(GtkInputTest, MotionTheWheelAndLeavingReachTheWindowUnderThePointer) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(child, RECT{40, 50, 240, 200}); }));
  const POINT screen = OnScreen(child, POINT{25, 35});
  XMoveTo(screen.x, screen.y);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, WM_MOUSEMOVE).empty(); }));
  EXPECT_EQ(PointOf(log_.Of(child, WM_MOUSEMOVE).back().lParam), (POINT{25, 35}));

  // Off the window altogether: the window under the pointer hears it leave.
  log_.Clear();
  XMoveTo(900, 900);
  EXPECT_TRUE(WaitFor([&] { return log_.Of(child, WM_MOUSELEAVE).size() == 1; }));

  // The wheel's buttons: up and down turn the upright wheel, left and right
  // the sideways one; each notch is one delta, at the pointer's place on the screen.
  struct Notch {
    unsigned button;
    UINT message;
    int delta;
  };
  // This is 30, 41 in the child's client coordinates, so the wheel turns over the child and not
  // over its parent.
  const POINT pointer{screen.x + 5, screen.y + 6};
  XMoveTo(pointer.x, pointer.y);
  for (const Notch& notch : {Notch{4, WM_MOUSEWHEEL, 120}, Notch{5, WM_MOUSEWHEEL, -120},
                             Notch{6, WM_MOUSEHWHEEL, -120}, Notch{7, WM_MOUSEHWHEEL, 120}}) {
    SCOPED_TRACE(notch.button);
    log_.Clear();
    XClickAt(pointer.x, pointer.y, notch.button);
    ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, notch.message).empty(); }));
    // The deltas are added up, so a notch may come as one message or as several smaller ones. The
    // cast brings the sign back: -120 sits in the high word as 0xFF88, which would otherwise read
    // as 65416.
    int turned = 0;
    for (const LoggedMessage& entry : log_.Of(child, notch.message)) {
      turned += static_cast<std::int16_t>(HIWORD(entry.wParam));
      EXPECT_EQ(PointOf(entry.lParam), pointer) << "the wheel reports screen coordinates";
    }
    EXPECT_EQ(turned, notch.delta);
    EXPECT_TRUE(log_.Of(child, notch.message == WM_MOUSEWHEEL ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL).empty());
  }
  // The parent gets no copy of what the child under the pointer receives. The log reaches back to
  // the last clear, so this covers the notch of button 7.
  EXPECT_TRUE(log_.Of(top, {WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MOUSEHWHEEL}).empty());

  // With the left button and Shift held, a move says so.
  XTypist keys;
  // The pointer still rests at 30, 41 from the wheel. It has to go back to 25, 35 first, or the
  // move below would lead to where it already is and cause no motion.
  XMoveTo(screen.x, screen.y);
  keys.Press(XK_Shift_L);
  XButton(1, true);
  log_.Clear();
  XMoveTo(screen.x + 5, screen.y + 6);
  // The move to the corner may still come in after the log was cleared: the
  // one that counts is the move to the new place.
  std::optional<LoggedMessage> dragged;
  ASSERT_TRUE(WaitFor([&] {
    for (const LoggedMessage& entry : log_.Of(child, WM_MOUSEMOVE)) {
      if (PointOf(entry.lParam) == POINT{30, 41}) dragged = entry;
    }
    return dragged.has_value();
  }));
  EXPECT_EQ(dragged->wParam & (kMkShift | kMkLButton), kMkShift | kMkLButton);
  // The X server keeps a button or key down until it is let go, so both are released here, or they
  // would carry over into later input. The wait lets the release arrive while the window still
  // exists.
  XButton(1, false);
  keys.Release(XK_Shift_L);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, WM_LBUTTONUP).empty(); }));
}

// The text the window got as WM_CHAR messages.
std::u16string Typed(const MessageLog& log, HWND hwnd) {
  std::u16string typed;
  // Each message carries one UTF-16 unit. A character beyond 16 bits takes two, which join up
  // again here: U+1F600 comes as 0xD83D and then 0xDE00.
  for (const LoggedMessage& entry : log.Of(hwnd, WM_CHAR)) typed += static_cast<char16_t>(entry.wParam);
  return typed;
}

TEST_F(GtkInputTest, KeysGoToTheFocusWindowWithTheTextTheyType) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  SetFocus(child);
  XTypist keys;

  // The held keys go down before the key itself, and typed is the whole text expected from the
  // stroke, empty for keys that write nothing.
  struct Case {
    const char* name;
    KeySym keysym;
    std::vector<KeySym> held;
    std::optional<UINT> virtualKey;  // none: a key the platform's codes lack
    std::u16string typed;
  };
  // Letters keep the capital's code with or without Shift; only the text differs. Control with C
  // types character 3, C being the third letter. X names a Unicode character by adding 0x1000000
  // to its code point, as the last two entries do.
  const std::vector<Case> cases = {
      {"letter", XK_a, {}, 'A', u"a"},
      {"capital", XK_a, {XK_Shift_L}, 'A', u"A"},
      {"digit", XK_7, {}, '7', u"7"},
      {"shifted digit", XK_7, {XK_Shift_L}, '7', u"&"},
      {"return", XK_Return, {}, 0x0D, u"\r"},
      {"backspace", XK_BackSpace, {}, 0x08, u"\b"},
      {"tab", XK_Tab, {}, 0x09, u"\t"},
      {"escape", XK_Escape, {}, 0x1B, u"\x1b"},
      {"function key", XK_F5, {}, 0x74, u""},
      {"arrow", XK_Left, {}, 0x25, u""},
      {"delete", XK_Delete, {}, 0x2E, u""},
      {"control and a letter", XK_c, {XK_Control_L}, 'C', u"\x03"},
      // Keys a layout has for them (here lent to a spare key).
      {"accented letter", XK_eacute, {}, std::nullopt, u"\u00e9"},
      {"Cyrillic letter", 0x1000000 | 0x0436, {}, std::nullopt, u"\u0436"},
      {"beyond 16 bits", 0x1000000 | 0x1F600, {}, std::nullopt, u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    keys.Tap(c.keysym, c.held);
    // Every key let go again, those held too.
    ASSERT_TRUE(WaitFor([&] { return log_.Of(child, WM_KEYUP).size() == c.held.size() + 1; }))
        << "the key's release never came";
    std::vector<LoggedMessage> presses = log_.Of(child, WM_KEYDOWN);
    ASSERT_FALSE(presses.empty());
    const LoggedMessage& press = presses.back();  // after those of the keys held
    // Without a code to expect, a case is judged by its text and its press and release bits alone.
    if (c.virtualKey) {
      EXPECT_EQ(press.wParam, *c.virtualKey);
    }
    // Bit 31 is clear in a press and set in a release. Starting from LPARAM{1} makes the shift in
    // that type and not in a plain int.
    EXPECT_EQ(press.lParam & (LPARAM{1} << 31), 0) << "a press";
    EXPECT_NE(log_.Of(child, WM_KEYUP).front().lParam & (LPARAM{1} << 31), 0) << "a release";
    EXPECT_EQ(Typed(log_, child), c.typed);
    EXPECT_TRUE(log_.Of(top, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).empty());
  }
}

// A dead key types nothing by itself and changes the letter after it, so four taps give two
// characters: acute and e make U+00E9, grave and a capital A make U+00C0. Waiting for exactly two
// would time out if an accent came through as a character of its own.
TEST_F(GtkInputTest, ADeadKeyAccentsTheNextLetter) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  SetFocus(top);
  log_.Clear();
  XTypist keys;
  keys.Tap(XK_dead_acute);
  keys.Tap(XK_e);
  keys.Tap(XK_dead_grave);
  keys.Tap(XK_a, {XK_Shift_L});
  ASSERT_TRUE(WaitFor([&] { return Typed(log_, top).size() == 2; })) << runtime::ToUtf8(Typed(log_, top));
  EXPECT_EQ(Typed(log_, top), u"\u00e9\u00c0");
}

TEST_F(GtkInputTest, WithoutAFocusWindowKeysGoToTheTopLevelWindow) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  // This child never gets the focus. It is there so that the key has another window it could
  // wrongly go to.
  Create(top, RECT{40, 50, 240, 200});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  SetFocus(top);
  // Takes away the focus just given, so the key is typed with no focus window set.
  SetFocus(0);
  XTypist keys;
  keys.Tap(XK_x);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(top, WM_KEYUP).empty(); }));
  EXPECT_EQ(Typed(log_, top), u"x");
}

TEST_F(GtkInputTest, AltMakesSystemKeys) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  SetFocus(top);
  XTypist keys;
  log_.Clear();
  keys.Tap(XK_f, {XK_Alt_L});
  // Two releases are awaited, F's and then Alt's, so the whole stroke is in the log and the list
  // below has the second entry that is read at the end.
  ASSERT_TRUE(WaitFor([&] { return log_.Of(top, WM_SYSKEYUP).size() == 2; }));
  const std::vector<LoggedMessage> keysSeen = log_.Of(top, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR});
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const LoggedMessage& entry : keysSeen) seen.emplace_back(entry.message, entry.wParam);
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                      {WM_SYSKEYDOWN, 0x12}, {WM_SYSKEYDOWN, 'F'}, {WM_SYSKEYUP, 'F'}, {WM_SYSKEYUP, 0x12}}))
      << "no text and no plain key messages";
  // Entry 1 is the press of F, between Alt's own press and the releases. Bit 29 marks a key
  // pressed while Alt is held.
  EXPECT_NE(keysSeen[1].lParam & (LPARAM{1} << 29), 0) << "Alt is down";
}

TEST_F(GtkInputTest, TheDisplaysFocusMovesTheFocusBetweenTopLevelWindows) {
  const HWND first = Create(0, RECT{100, 100, 400, 300});
  const HWND field = Create(first, RECT{10, 10, 110, 40});
  const HWND second = Create(0, RECT{500, 100, 800, 300});
  ASSERT_NE(ShownTopLevel(first), nullptr);
  ASSERT_NE(ShownTopLevel(second), nullptr);
  GtkWindow* firstWindow = GTK_WINDOW(runtime::GtkTopLevelWidget(first));
  GtkWindow* secondWindow = GTK_WINDOW(runtime::GtkTopLevelWidget(second));

  SetFocus(field);
  ASSERT_TRUE(WaitFor([&] { return gtk_window_is_active(firstWindow); }));
  // The condition never holds, so this pumps for the full 50 ms and gives a late focus event its
  // chance to move the focus wrongly before the check.
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(GetFocus(), field) << "the display's focus arriving keeps the focus window";

  // Drops the focus messages from setting up, so the counts below belong to the two switches
  // between the windows.
  log_.Clear();
  gtk_window_present(secondWindow);
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == second; }));
  EXPECT_EQ(log_.Of(field, WM_KILLFOCUS).size(), 1u);

  // Coming back, the window that had the focus gets it again.
  gtk_window_present(firstWindow);
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == field; }));
  // The log has not been cleared since before the first switch, so the second window lost the
  // focus once over the whole trip there and back.
  EXPECT_EQ(log_.Of(second, WM_KILLFOCUS).size(), 1u);
}

// Both cases of a letter share the capital's code, the left and right Shift or Control share one
// code, and GDK_KEY_ISO_Left_Tab, which X gives for Shift with Tab, counts as Tab. A key without a
// code gives 0, as the accented letter does; the typing test above therefore expects only text
// from it.
TEST(GtkKeyMap, KeysHaveThePlatformsVirtualKeyCodes) {
  struct Case {
    guint keyval;
    UINT virtualKey;
  };
  for (const Case& c : std::vector<Case>{{GDK_KEY_a, 'A'},           {GDK_KEY_z, 'Z'},           {GDK_KEY_Q, 'Q'},
                                         {GDK_KEY_0, '0'},           {GDK_KEY_9, '9'},           {GDK_KEY_F1, 0x70},
                                         {GDK_KEY_F12, 0x7B},        {GDK_KEY_Left, 0x25},       {GDK_KEY_Up, 0x26},
                                         {GDK_KEY_Right, 0x27},      {GDK_KEY_Down, 0x28},       {GDK_KEY_Return, 0x0D},
                                         {GDK_KEY_KP_Enter, 0x0D},   {GDK_KEY_Escape, 0x1B},     {GDK_KEY_Tab, 0x09},
                                         {GDK_KEY_ISO_Left_Tab, 0x09}, {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Delete, 0x2E},
                                         {GDK_KEY_Home, 0x24},       {GDK_KEY_End, 0x23},        {GDK_KEY_Page_Up, 0x21},
                                         {GDK_KEY_Page_Down, 0x22},  {GDK_KEY_Shift_L, 0x10},    {GDK_KEY_Shift_R, 0x10},
                                         {GDK_KEY_Control_L, 0x11},  {GDK_KEY_Control_R, 0x11}, {GDK_KEY_Alt_L, 0x12},
                                         {GDK_KEY_space, 0x20},      {GDK_KEY_KP_5, 0x65},       {GDK_KEY_minus, 0xBD},
                                         {GDK_KEY_eacute, 0},        {GDK_KEY_VoidSymbol, 0}}) {
    EXPECT_EQ(runtime::gtk::VirtualKeyForKeyval(c.keyval), c.virtualKey) << gdk_keyval_name(c.keyval);
  }
}

}  // namespace
