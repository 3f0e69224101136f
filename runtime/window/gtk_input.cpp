// Display events to window messages. Each event becomes a task on the queue of
// the window's thread, delivered as InjectInput delivers: window procedures
// run from the message loop, never inside GTK's event handling, and a key goes
// to whichever window has the focus when the message loop gets to it, as on
// the platform.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "runtime/window/gtk_internal.h"
#include "runtime/window/window_backend.h"

namespace runtime::gtk {
namespace {

// lParam bits of key messages.
constexpr LPARAM kKeyAltDown = LPARAM{1} << 29;
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
constexpr LPARAM kKeyReleased = LPARAM{1} << 31;

HWND ToHwnd(gpointer data) { return reinterpret_cast<HWND>(data); }

void Deliver(HWND hwnd, std::function<void()> task) {
  if (const DWORD thread = GetWindowThreadId(hwnd)) PostTask(thread, std::move(task));
}

// As the display would: a disabled window gets no input.
void DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Deliver(hwnd, [=] {
    if (IsWindowEnabled(hwnd)) InjectInput(hwnd, message, wParam, lParam);
  });
}

WPARAM MouseKeys(guint state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

// Client coordinates of an event: the area's own window is its client area
// (nothing scrolls it); an event reported on another window is placed by
// screen coordinates.
POINT ClientPoint(GtkWidget* area, GdkWindow* eventWindow, double x, double y, double rootX, double rootY) {
  GdkWindow* client = gtk_layout_get_bin_window(GTK_LAYOUT(area));
  if (eventWindow == client) return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
  gint originX = 0;
  gint originY = 0;
  if (client) gdk_window_get_origin(client, &originX, &originY);
  return POINT{static_cast<LONG>(std::floor(rootX)) - originX, static_cast<LONG>(std::floor(rootY)) - originY};
}

struct ButtonMessages {
  UINT down = 0;
  UINT up = 0;
  UINT doubleClick = 0;  // 0: the button has none
  WPARAM flag = 0;
};

bool MessagesForButton(guint button, ButtonMessages* out) {
  switch (button) {
    case 1: *out = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON}; return true;
    case 2: *out = {WM_MBUTTONDOWN, WM_MBUTTONUP, 0, MK_MBUTTON}; return true;
    case 3: *out = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON}; return true;
    default: return false;
  }
}

// The platform turns the second of two quick presses into a double click
// (instead of a press); GDK adds a separate event after the second press, so
// double clicks are recognized here and GDK's are ignored.
struct LastPress {
  HWND hwnd = 0;
  guint button = 0;
  guint32 time = 0;
  double x = 0;
  double y = 0;
  bool armed = false;
};
LastPress lastPress;

bool IsDoubleClick(GtkWidget* area, HWND hwnd, const GdkEventButton* event) {
  gint doubleTime = 400;
  gint distance = 5;
  g_object_get(gtk_widget_get_settings(area), "gtk-double-click-time", &doubleTime, "gtk-double-click-distance",
               &distance, nullptr);
  const bool second = lastPress.armed && lastPress.hwnd == hwnd && lastPress.button == event->button &&
                      event->time - lastPress.time <= static_cast<guint32>(doubleTime) &&
                      std::abs(event->x_root - lastPress.x) <= distance && std::abs(event->y_root - lastPress.y) <= distance;
  // After a double click the next press starts over.
  lastPress = {hwnd, event->button, event->time, event->x_root, event->y_root, !second};
  return second;
}

std::chrono::steady_clock::time_point lastListOpeningInput{};

// Only the latest input counts: Control with a key after a click opens no list.
void NoteInput(bool mayOpenList) {
  lastListOpeningInput = mayOpenList ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
}

gboolean OnButton(GtkWidget* area, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  if (event->type == GDK_BUTTON_PRESS) NoteInput(event->button <= 3);
  ButtonMessages messages;
  if (!MessagesForButton(event->button, &messages)) return FALSE;
  const HWND hwnd = ToHwnd(data);
  const POINT point = ClientPoint(area, event->window, event->x, event->y, event->x_root, event->y_root);
  // The state GDK reports is the one before the event; the message carries the one after.
  WPARAM keys = MouseKeys(event->state);
  UINT message = messages.up;
  if (event->type == GDK_BUTTON_PRESS) {
    keys |= messages.flag;
    message = IsDoubleClick(area, hwnd, event) && messages.doubleClick ? messages.doubleClick : messages.down;
  } else {
    keys &= ~messages.flag;
  }
  DeliverInput(hwnd, message, keys, MAKELPARAM(point.x, point.y));
  return TRUE;
}

gboolean OnMotion(GtkWidget* area, GdkEventMotion* event, gpointer data) {
  const POINT point = ClientPoint(area, event->window, event->x, event->y, event->x_root, event->y_root);
  DeliverInput(ToHwnd(data), WM_MOUSEMOVE, MouseKeys(event->state), MAKELPARAM(point.x, point.y));
  return TRUE;
}

void DeliverWheel(HWND hwnd, UINT message, int delta, const GdkEventScroll* event) {
  if (delta == 0) return;
  const WPARAM wParam = (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16) | MouseKeys(event->state);
  const LPARAM lParam =
      MAKELPARAM(static_cast<int>(std::floor(event->x_root)), static_cast<int>(std::floor(event->y_root)));
  DeliverInput(hwnd, message, wParam, lParam);
}

// The wheel messages carry screen coordinates, as on the platform; the
// upright wheel's delta is positive away from the user, the sideways
// wheel's to the right.
gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  const HWND hwnd = ToHwnd(data);
  switch (event->direction) {
    case GDK_SCROLL_UP: DeliverWheel(hwnd, WM_MOUSEWHEEL, WHEEL_DELTA, event); break;
    case GDK_SCROLL_DOWN: DeliverWheel(hwnd, WM_MOUSEWHEEL, -WHEEL_DELTA, event); break;
    case GDK_SCROLL_LEFT: DeliverWheel(hwnd, WM_MOUSEHWHEEL, -WHEEL_DELTA, event); break;
    case GDK_SCROLL_RIGHT: DeliverWheel(hwnd, WM_MOUSEHWHEEL, WHEEL_DELTA, event); break;
    case GDK_SCROLL_SMOOTH:
      DeliverWheel(hwnd, WM_MOUSEWHEEL, static_cast<int>(std::lround(-event->delta_y * WHEEL_DELTA)), event);
      DeliverWheel(hwnd, WM_MOUSEHWHEEL, static_cast<int>(std::lround(event->delta_x * WHEEL_DELTA)), event);
      break;
    default: return FALSE;
  }
  return TRUE;
}

// The pointer left the window for good (not into a window inside it).
gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  if (event->detail != GDK_NOTIFY_INFERIOR) DeliverInput(ToHwnd(data), WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

// The keyboard side of one top-level window, kept on its GtkWindow.
struct KeyboardState {
  HWND topLevel = 0;
  GtkIMContext* im = nullptr;
  std::set<guint> keysDown;  // for the "was down" bit of repeats
  // The window that had the focus when the top-level lost it; shared with
  // tasks, which run on the window's thread.
  std::shared_ptr<HWND> lastFocus = std::make_shared<HWND>(0);

  ~KeyboardState() {
    if (im) g_object_unref(im);
  }
};

// Keys go to the focus window when it lies in this top-level window, else to
// the top-level window itself.
void DeliverKey(HWND topLevel, UINT message, WPARAM wParam, LPARAM lParam) {
  Deliver(topLevel, [=] {
    HWND target = GetFocus();
    if (target == 0 || TopLevelOf(target) != topLevel) target = topLevel;
    if (IsWindowEnabled(target)) InjectInput(target, message, wParam, lParam);
  });
}

void DeliverText(HWND topLevel, const String& text) {
  for (char16_t unit : text) DeliverKey(topLevel, WM_CHAR, unit, 1);
}

void OnCommit(GtkIMContext*, gchar* text, gpointer data) {
  DeliverText(static_cast<KeyboardState*>(data)->topLevel, FromUtf8(text));
}

// The character the platform types for a key the input method left alone:
// control characters, which GTK's input methods do not commit.
char16_t ControlCharacter(const GdkEventKey* event) {
  const guint keyval = gdk_keyval_to_upper(event->keyval);
  if ((event->state & GDK_CONTROL_MASK) && keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) {
    return static_cast<char16_t>(keyval - GDK_KEY_A + 1);
  }
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return u'\r';
    case GDK_KEY_BackSpace: return u'\b';
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return u'\t';
    case GDK_KEY_Escape: return u'\x1b';
    default: return 0;
  }
}

// The key's code without modifiers, so Shift+1 is still the key '1'; a keyval
// the table lacks (another layout's letter) is tried as the first group reads it.
UINT VirtualKeyForEvent(const GdkEventKey* event) {
  if (const UINT vk = VirtualKeyForKeyval(event->keyval)) return vk;
  guint plain = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  for (gint group : {static_cast<gint>(event->group), 0}) {
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0), group, &plain,
                                            nullptr, nullptr, nullptr)) {
      if (const UINT vk = VirtualKeyForKeyval(plain)) return vk;
    }
  }
  return 0;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<KeyboardState*>(data);
  const bool press = event->type == GDK_KEY_PRESS;
  const UINT vk = VirtualKeyForEvent(event);
  // Alt (without Control: that is AltGr's way on the platform) and F10 make
  // system keys.
  const bool altDown = (event->state & GDK_MOD1_MASK) != 0 || (press && vk == VK_MENU);
  const bool controlDown = (event->state & GDK_CONTROL_MASK) != 0 || vk == VK_CONTROL;
  const bool system = (altDown && !controlDown) || vk == VK_F10 || (!press && vk == VK_MENU);
  if (press) NoteInput(!controlDown);
  const guint key = event->hardware_keycode ? event->hardware_keycode : (event->keyval | 0x1000000);
  const bool wasDown = state->keysDown.contains(key);
  if (press) {
    state->keysDown.insert(key);
  } else {
    state->keysDown.erase(key);
  }
  const LPARAM scan = event->hardware_keycode >= 8 ? (event->hardware_keycode - 8) & 0xFF : 0;
  LPARAM lParam = 1 | (scan << 16);
  if (altDown) lParam |= kKeyAltDown;
  if (wasDown || !press) lParam |= kKeyWasDown;
  if (!press) lParam |= kKeyReleased;
  const UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  DeliverKey(state->topLevel, message, vk, lParam);
  // The input method commits typed text (into WM_CHAR) from inside this call.
  // With Control or Alt held a key types no text but a control character, or
  // nothing; the input method is not asked.
  const bool chord = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
  const bool taken = !(press && chord) && gtk_im_context_filter_keypress(state->im, event);
  if (press && !taken && !system) {
    if (const char16_t control = ControlCharacter(event)) DeliverKey(state->topLevel, WM_CHAR, control, lParam);
  }
  return TRUE;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* state = static_cast<KeyboardState*>(data);
  gtk_im_context_focus_in(state->im);
  const HWND topLevel = state->topLevel;
  Deliver(topLevel, [topLevel, lastFocus = state->lastFocus] {
    const HWND focus = GetFocus();
    if (focus != 0 && TopLevelOf(focus) == topLevel) return;  // the focus is already here
    const HWND wanted = *lastFocus;
    if (wanted != 0 && IsWindow(wanted) && TopLevelOf(wanted) == topLevel) {
      SetFocus(wanted);
      if (GetFocus() == wanted) return;
    }
    SetFocus(topLevel);
  });
  return FALSE;
}

// How long the focus may be away before the window hears that it left: a
// window of another program embedded here may take it for a moment, and is
// made to give it back at once.
constexpr guint kFocusAwayMs = 100;

gboolean OnFocusOut(GtkWidget* window, GdkEventFocus*, gpointer data) {
  auto* state = static_cast<KeyboardState*>(data);
  gtk_im_context_focus_out(state->im);
  state->keysDown.clear();  // their releases go elsewhere now
  const HWND topLevel = state->topLevel;
  Deliver(topLevel, [topLevel, lastFocus = state->lastFocus] {
    const HWND focus = GetFocus();
    if (focus != 0 && TopLevelOf(focus) == topLevel) *lastFocus = focus;
  });
  g_timeout_add(kFocusAwayMs, +[](gpointer held) {
    GtkWidget* topLevelWindow = GTK_WIDGET(held);
    auto* keyboard = static_cast<KeyboardState*>(g_object_get_data(G_OBJECT(topLevelWindow), "vuv-keyboard"));
    if (keyboard && !gtk_window_has_toplevel_focus(GTK_WINDOW(topLevelWindow))) {
      const HWND away = keyboard->topLevel;
      Deliver(away, [away] {
        const HWND focus = GetFocus();
        if (focus != 0 && TopLevelOf(focus) == away) SetFocus(0);
      });
    }
    g_object_unref(topLevelWindow);
    return gboolean{G_SOURCE_REMOVE};
  }, g_object_ref(window));
  return FALSE;
}

void OnRealize(GtkWidget* window, gpointer data) {
  gtk_im_context_set_client_window(static_cast<KeyboardState*>(data)->im, gtk_widget_get_window(window));
}

// The close button asks; the procedure decides (DefWindowProcW destroys).
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  PostMessageW(ToHwnd(data), WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::chrono::steady_clock::time_point LastListOpeningInput() { return lastListOpeningInput; }

void ConnectClientInput(GtkWidget* area, HWND hwnd) {
  const gpointer data = reinterpret_cast<gpointer>(hwnd);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), data);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), data);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), data);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), data);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), data);
}

void ConnectTopLevelInput(GtkWidget* window, HWND hwnd) {
  auto* state = new KeyboardState;
  state->topLevel = hwnd;
  // The simple input method: compose sequences and dead keys, and the same
  // behaviour on every machine (an input method server would answer later).
  state->im = gtk_im_context_simple_new();
  g_object_set_data_full(G_OBJECT(window), "vuv-keyboard", state,
                         +[](gpointer data) { delete static_cast<KeyboardState*>(data); });
  g_signal_connect(state->im, "commit", G_CALLBACK(OnCommit), state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), state);
  g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), state);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), state);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocusOut), state);
  g_signal_connect(window, "realize", G_CALLBACK(OnRealize), state);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), reinterpret_cast<gpointer>(hwnd));
}

UINT VirtualKeyForKeyval(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return keyval - GDK_KEY_a + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval - GDK_KEY_A + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval - GDK_KEY_0 + '0';
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return keyval - GDK_KEY_F1 + 0x70;
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return keyval - GDK_KEY_KP_0 + 0x60;
  switch (keyval) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return 0x09;
    case GDK_KEY_Clear:
    case GDK_KEY_KP_Begin: return 0x0C;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: return VK_MENU;
    case GDK_KEY_Pause: return 0x13;
    case GDK_KEY_Caps_Lock: return 0x14;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return 0x20;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return 0x21;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return 0x22;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return 0x23;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return 0x24;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return 0x25;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return 0x26;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return 0x27;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return 0x28;
    case GDK_KEY_Print: return 0x2C;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return 0x2D;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return 0x2E;
    case GDK_KEY_Super_L: return 0x5B;
    case GDK_KEY_Super_R: return 0x5C;
    case GDK_KEY_Menu: return 0x5D;
    case GDK_KEY_KP_Multiply: return 0x6A;
    case GDK_KEY_KP_Add: return 0x6B;
    case GDK_KEY_KP_Separator: return 0x6C;
    case GDK_KEY_KP_Subtract: return 0x6D;
    case GDK_KEY_KP_Decimal: return 0x6E;
    case GDK_KEY_KP_Divide: return 0x6F;
    case GDK_KEY_Num_Lock: return 0x90;
    case GDK_KEY_Scroll_Lock: return 0x91;
    // The US layout's punctuation keys, as the platform names them.
    case GDK_KEY_semicolon:
    case GDK_KEY_colon: return 0xBA;
    case GDK_KEY_equal:
    case GDK_KEY_plus: return 0xBB;
    case GDK_KEY_comma:
    case GDK_KEY_less: return 0xBC;
    case GDK_KEY_minus:
    case GDK_KEY_underscore: return 0xBD;
    case GDK_KEY_period:
    case GDK_KEY_greater: return 0xBE;
    case GDK_KEY_slash:
    case GDK_KEY_question: return 0xBF;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde: return 0xC0;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft: return 0xDB;
    case GDK_KEY_backslash:
    case GDK_KEY_bar: return 0xDC;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright: return 0xDD;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl: return 0xDE;
    default: return 0;
  }
}

}  // namespace runtime::gtk
