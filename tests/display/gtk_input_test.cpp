// Input from the display as window messages: buttons, motion, the wheel,
// keys with the text they type, and the display's focus.

#include <optional>
#include <string>
#include <vector>

#include "runtime/window/gtk_internal.h"
#include "tests/display/display_fixture.h"
#include "tests/display/display_input.h"

namespace {

constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkRButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkMButton = 0x0010;

using GtkInputTest = DisplayTest;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

GdkWindow* ClientWindow(HWND hwnd) { return gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(hwnd))); }

TEST_F(GtkInputTest, ButtonsArriveAtClientCoordinatesAndFocusTheWindow) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  const HWND other = Create(top, RECT{260, 50, 360, 200});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(child, RECT{40, 50, 240, 200}); }));

  struct Case {
    guint button;
    UINT down;
    UINT up;
    WPARAM flag;
    bool contextMenu;
  };
  for (const Case& c : {Case{1, WM_LBUTTONDOWN, WM_LBUTTONUP, kMkLButton, false},
                        Case{3, WM_RBUTTONDOWN, WM_RBUTTONUP, kMkRButton, true},
                        Case{2, WM_MBUTTONDOWN, WM_MBUTTONUP, kMkMButton, false}}) {
    SCOPED_TRACE(c.button);
    SetFocus(other);
    log_.Clear();
    const POINT at = InTopLevel(child, POINT{12, 17});
    gdk_test_simulate_button(window, at.x, at.y, c.button, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(window, at.x, at.y, c.button, GdkModifierType(0), GDK_BUTTON_RELEASE);
    ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, c.up).empty(); }));

    const std::vector<LoggedMessage> buttons = log_.Of(child, {c.down, c.up});
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].message, c.down);
    EXPECT_EQ(PointOf(buttons[0].lParam), (POINT{12, 17}));
    EXPECT_EQ(buttons[0].wParam & c.flag, c.flag) << "the pressed button is down";
    EXPECT_EQ(PointOf(buttons[1].lParam), (POINT{12, 17}));
    EXPECT_EQ(buttons[1].wParam & c.flag, 0u) << "the released button is up";
    EXPECT_EQ(GetFocus(), child);
    EXPECT_EQ(log_.Of(child, WM_SETFOCUS).size(), 1u);
    EXPECT_TRUE(log_.Of(other, {c.down, c.up}).empty());

    const std::vector<LoggedMessage> menus = log_.Of(child, WM_CONTEXTMENU);
    if (c.contextMenu) {
      ASSERT_EQ(menus.size(), 1u);
      POINT screen{12, 17};
      ClientToScreen(child, &screen);
      EXPECT_EQ(menus[0].wParam, child);
      EXPECT_EQ(PointOf(menus[0].lParam), screen);
    } else {
      EXPECT_TRUE(menus.empty());
    }
  }
}

TEST_F(GtkInputTest, ASecondQuickPressIsADoubleClick) {
  const HWND top = Create(0, RECT{100, 100, 400, 300});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  log_.Clear();
  for (int i = 0; i < 3; ++i) {
    gdk_test_simulate_button(window, 30, 40, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(window, 30, 40, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  ASSERT_TRUE(WaitFor([&] { return log_.Of(top, WM_LBUTTONUP).size() == 3; }));
  std::vector<UINT> presses;
  for (const LoggedMessage& entry : log_.Of(top, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) presses.push_back(entry.message);
  // The third press starts over, as on the platform.
  EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(GtkInputTest, MotionAndTheWheelReachTheWindowUnderThePointer) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(child, RECT{40, 50, 240, 200}); }));
  POINT screen{25, 35};
  ClientToScreen(child, &screen);

  GdkEvent* motion = NewEvent(GDK_MOTION_NOTIFY, ClientWindow(child), Pointer());
  motion->motion.x = 25.4;
  motion->motion.y = 35.6;
  motion->motion.x_root = screen.x;
  motion->motion.y_root = screen.y;
  motion->motion.state = GDK_SHIFT_MASK | GDK_BUTTON1_MASK;
  gdk_event_put(motion);
  gdk_event_free(motion);

  GdkEvent* wheel = NewEvent(GDK_SCROLL, ClientWindow(child), Pointer());
  wheel->scroll.direction = GDK_SCROLL_DOWN;
  wheel->scroll.x = 25;
  wheel->scroll.y = 35;
  wheel->scroll.x_root = screen.x;
  wheel->scroll.y_root = screen.y;
  gdk_event_put(wheel);
  gdk_event_free(wheel);

  ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, WM_MOUSEWHEEL).empty(); }));
  const std::vector<LoggedMessage> moves = log_.Of(child, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(PointOf(moves[0].lParam), (POINT{25, 35}));
  EXPECT_EQ(moves[0].wParam, kMkShift | kMkLButton);
  const LoggedMessage turned = log_.Of(child, WM_MOUSEWHEEL).front();
  EXPECT_EQ(static_cast<std::int16_t>(HIWORD(turned.wParam)), -120) << "one notch towards the user";
  EXPECT_EQ(PointOf(turned.lParam), screen) << "the wheel reports screen coordinates";
  EXPECT_TRUE(log_.Of(top, {WM_MOUSEMOVE, WM_MOUSEWHEEL}).empty());
}

TEST_F(GtkInputTest, KeysGoToTheFocusWindowWithTheTextTheyType) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = Create(top, RECT{40, 50, 240, 200});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  SetFocus(child);

  struct Case {
    const char* name;
    guint keyval;
    guint state;
    std::optional<UINT> virtualKey;  // none: a key the platform's codes lack
    std::u16string typed;
  };
  const std::vector<Case> cases = {
      {"letter", GDK_KEY_a, 0, 'A', u"a"},
      {"capital", GDK_KEY_A, GDK_SHIFT_MASK, 'A', u"A"},
      {"digit", GDK_KEY_7, 0, '7', u"7"},
      {"return", GDK_KEY_Return, 0, 0x0D, u"\r"},
      {"backspace", GDK_KEY_BackSpace, 0, 0x08, u"\b"},
      {"escape", GDK_KEY_Escape, 0, 0x1B, u"\x1b"},
      {"function key", GDK_KEY_F5, 0, 0x74, u""},
      {"arrow", GDK_KEY_Left, 0, 0x25, u""},
      {"control and a letter", GDK_KEY_c, GDK_CONTROL_MASK, 'C', u"\x03"},
      {"accented letter", GDK_KEY_eacute, 0, std::nullopt, u"\u00e9"},
      {"beyond 16 bits", gdk_unicode_to_keyval(0x1F600), 0, std::nullopt, u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    PressKey(window, c.keyval, c.state);
    ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, WM_KEYUP).empty(); }));
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(20));

    const std::vector<LoggedMessage> keys = log_.Of(child, {WM_KEYDOWN, WM_CHAR, WM_KEYUP});
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front().message, WM_KEYDOWN);
    EXPECT_EQ(keys.back().message, WM_KEYUP);
    if (c.virtualKey) {
      EXPECT_EQ(keys.front().wParam, *c.virtualKey);
      EXPECT_EQ(keys.back().wParam, *c.virtualKey);
    }
    EXPECT_EQ(keys.front().lParam & (LPARAM{1} << 31), 0) << "a press";
    EXPECT_NE(keys.back().lParam & (LPARAM{1} << 31), 0) << "a release";
    std::u16string typed;
    for (const LoggedMessage& entry : log_.Of(child, WM_CHAR)) typed += static_cast<char16_t>(entry.wParam);
    EXPECT_EQ(typed, c.typed);
    EXPECT_TRUE(log_.Of(top, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).empty());
  }
}

TEST_F(GtkInputTest, WithoutAFocusWindowKeysGoToTheTopLevelWindow) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  Create(top, RECT{40, 50, 240, 200});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  SetFocus(0);
  PressKey(window, GDK_KEY_x, 0);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(top, WM_KEYUP).empty(); }));
  ASSERT_EQ(log_.Of(top, WM_CHAR).size(), 1u);
  EXPECT_EQ(log_.Of(top, WM_CHAR)[0].wParam, u'x');
}

TEST_F(GtkInputTest, AltMakesSystemKeys) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  SetFocus(top);
  log_.Clear();
  PressKey(window, GDK_KEY_f, GDK_MOD1_MASK);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(top, WM_SYSKEYUP).empty(); }));
  const std::vector<LoggedMessage> keys = log_.Of(top, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR});
  ASSERT_EQ(keys.size(), 2u) << "no text and no plain key messages";
  EXPECT_EQ(keys[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[0].wParam, 'F');
  EXPECT_NE(keys[0].lParam & (LPARAM{1} << 29), 0) << "Alt is down";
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
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(GetFocus(), field) << "the display's focus arriving keeps the focus window";

  log_.Clear();
  gtk_window_present(secondWindow);
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == second; }));
  EXPECT_EQ(log_.Of(field, WM_KILLFOCUS).size(), 1u);

  // Coming back, the window that had the focus gets it again.
  gtk_window_present(firstWindow);
  ASSERT_TRUE(WaitFor([&] { return GetFocus() == field; }));
  EXPECT_EQ(log_.Of(second, WM_KILLFOCUS).size(), 1u);
}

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
