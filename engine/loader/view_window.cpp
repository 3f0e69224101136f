#include "engine/loader/view_window.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/loader/key_names.h"
#include "runtime/text/ustring.h"

namespace engine::loader {

namespace {

// The buttons a mouse message says are down, as the protocol's bit mask.
// lParam bit of a key message: the key was down already (a repeat).
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

int ButtonsOf(WPARAM keys) {
  return ((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0);
}

// What each button message is for the page.
struct ButtonMessage {
  UINT message;
  const char* type;
  const char* button;
  int clickCount;
};
constexpr ButtonMessage kButtonMessages[] = {
    {WM_LBUTTONDOWN, "mousePressed", "left", 1},  {WM_LBUTTONDBLCLK, "mousePressed", "left", 2},
    {WM_LBUTTONUP, "mouseReleased", "left", 1},   {WM_RBUTTONDOWN, "mousePressed", "right", 1},
    {WM_RBUTTONUP, "mouseReleased", "right", 1},  {WM_MBUTTONDOWN, "mousePressed", "middle", 1},
    // A quick second press is a press all the same: a right one opens a menu.
    {WM_RBUTTONDBLCLK, "mousePressed", "right", 2},
    {WM_MBUTTONUP, "mouseReleased", "middle", 1},
};

// Keys the browser may claim before the page sees them: combinations with
// Control or Alt, the function keys and Escape.
bool IsAccelerator(UINT key, bool control, bool alt) {
  if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
  return control || alt || (key >= VK_F1 && key <= VK_F24) || key == VK_ESCAPE;
}

// A zoom key's step with Control held: +1 larger, -1 smaller, 0 the page's
// own size; nullopt for other keys.
std::optional<int> ZoomStepOf(UINT key) {
  switch (key) {
    case VK_OEM_PLUS:
    case VK_ADD:
      return 1;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      return -1;
    case '0':
    case VK_NUMPAD0:
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace

ViewWindow::ViewWindow(HWND parent, const RECT& bounds, bool visible, Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  if (parent == 0 || !IsWindow(parent)) return;
  WindowCreateParams params;
  params.parent = parent;
  params.className = u"VuvEngineView";
  params.bounds = bounds;
  params.visible = visible;
  params.proc = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return Handle(message, wParam, lParam); };
  hwnd_ = CreateWindowW(params);
}

ViewWindow::~ViewWindow() {
  if (hwnd_ != 0 && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void ViewWindow::SetBounds(const RECT& bounds) {
  if (hwnd_ != 0) MoveWindow(hwnd_, bounds.left, bounds.top, bounds.Width(), bounds.Height(), TRUE);
}

void ViewWindow::SetVisible(bool visible) {
  if (hwnd_ != 0) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void ViewWindow::SetParent(HWND parent) {
  if (hwnd_ == 0) return;
  if (parent != 0 && !IsWindow(parent)) return;
  ::SetParent(hwnd_, parent);
}

void ViewWindow::Focus() {
  if (hwnd_ != 0 && GetFocus() != hwnd_) ::SetFocus(hwnd_);
}

void ViewWindow::SetCursor(const std::string& name) {
  if (hwnd_ != 0) SetWindowCursor(hwnd_, name);
}

int ViewWindow::Modifiers() const { return (alt_ ? 1 : 0) | (control_ ? 2 : 0) | (shift_ ? 8 : 0); }

void ViewWindow::Mouse(const char* type, WPARAM keys, LPARAM lParam, const char* button, int clickCount) {
  nlohmann::json params{{"type", type},
                        {"x", GET_X_LPARAM(lParam)},
                        {"y", GET_Y_LPARAM(lParam)},
                        {"modifiers", Modifiers()},
                        {"button", button},
                        {"buttons", ButtonsOf(keys)}};
  if (clickCount > 0) params["clickCount"] = clickCount;
  if (callbacks_.input) callbacks_.input("Input.dispatchMouseEvent", std::move(params));
}

void ViewWindow::Key(UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT key = static_cast<UINT>(wParam);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  if (key == VK_SHIFT) shift_ = down;
  if (key == VK_CONTROL) control_ = down;
  if (key == VK_MENU) alt_ = down;
  const bool zoomKeyReleased = !down && zoomKey_ != 0 && key == zoomKey_;
  if (zoomKeyReleased) zoomKey_ = 0;
  if (IsAccelerator(key, control_, alt_) && callbacks_.accelerator && callbacks_.accelerator(down, key)) return;
  // The host had the key first; left to the engine, Control with a zoom
  // key zooms, and the page sees neither its press nor its release.
  if (zoomKeyReleased) return;
  if (down && control_ && !alt_ && callbacks_.zoom) {
    if (const std::optional<int> step = ZoomStepOf(key)) {
      zoomKey_ = key;
      callbacks_.zoom(*step);
      return;
    }
  }
  if (!callbacks_.input) return;
  nlohmann::json params{{"type", down ? "rawKeyDown" : "keyUp"},
                        {"windowsVirtualKeyCode", key},
                        {"nativeVirtualKeyCode", key},
                        {"modifiers", Modifiers()}};
  // The page acts on the key's name: Tab moves the focus, Enter submits.
  const KeyNames names = NamesForVirtualKey(key, shift_);
  if (!names.key.empty()) params["key"] = names.key;
  if (!names.code.empty()) params["code"] = names.code;
  if (down && (lParam & kKeyWasDown)) params["autoRepeat"] = true;
  callbacks_.input("Input.dispatchKeyEvent", std::move(params));
}

void ViewWindow::Wheel(UINT message, WPARAM wParam, LPARAM lParam) {
  const int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
  // Control turns the upright wheel into zoom, a step a notch (a fine
  // wheel's small turns add up to one), as browsers do.
  if (message == WM_MOUSEWHEEL && (wParam & MK_CONTROL) && callbacks_.zoom) {
    if ((zoomWheel_ > 0) != (delta > 0)) zoomWheel_ = 0;  // turned back: start again
    zoomWheel_ += delta;
    while (std::abs(zoomWheel_) >= WHEEL_DELTA) {
      const int step = zoomWheel_ > 0 ? 1 : -1;
      zoomWheel_ -= step * WHEEL_DELTA;
      callbacks_.zoom(step);
    }
    return;
  }
  // The position comes in screen coordinates; the delta is in the high
  // word: the upright wheel's positive away from the user (the page
  // scrolls up), the sideways one's positive to the right. Shift turns
  // the upright wheel sideways, as browsers do.
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd_, &point);
  const bool sideways = message == WM_MOUSEHWHEEL || (wParam & MK_SHIFT);
  const int deltaX = message == WM_MOUSEHWHEEL ? delta : sideways ? -delta : 0;
  if (callbacks_.input) {
    callbacks_.input("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                                  {"x", point.x},
                                                  {"y", point.y},
                                                  {"deltaX", deltaX},
                                                  {"deltaY", sideways ? 0 : -delta},
                                                  {"modifiers", Modifiers()}});
  }
}

LRESULT ViewWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const ButtonMessage& button : kButtonMessages) {
    if (button.message != message) continue;
    Mouse(button.type, wParam, lParam, button.button, button.clickCount);
    return 0;
  }
  switch (message) {
    case WM_MOUSEMOVE:
      Mouse("mouseMoved", wParam, lParam, (wParam & MK_LBUTTON) ? "left" : "none", 0);
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      Wheel(message, wParam, lParam);
      return 0;
    case WM_MOUSELEAVE:
      // A move outside the page: what was under the pointer hears it left.
      if (callbacks_.input) {
        callbacks_.input("Input.dispatchMouseEvent",
                         {{"type", "mouseMoved"}, {"x", -1}, {"y", -1}, {"modifiers", Modifiers()}, {"button", "none"}});
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      Key(message, wParam, lParam);
      return 0;
    case WM_CHAR: {
      const char16_t unit = static_cast<char16_t>(wParam);
      if (unit < 0x20 && unit != u'\r' && unit != u'\t') return 0;  // control characters come as keys
      // A character beyond 16 bits comes as two messages, one per half; the
      // page gets it whole once both are here.
      std::u16string typed(1, unit);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        leadSurrogate_ = unit;
        return 0;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (leadSurrogate_ == 0) return 0;  // half a character is no text
        typed.insert(typed.begin(), leadSurrogate_);
      }
      leadSurrogate_ = 0;
      const std::string text = runtime::ToUtf8(typed);
      if (callbacks_.input) {
        callbacks_.input("Input.dispatchKeyEvent",
                         {{"type", "char"}, {"text", text}, {"unmodifiedText", text}, {"modifiers", Modifiers()}});
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (callbacks_.gotFocus) callbacks_.gotFocus();
      return 0;
    case WM_KILLFOCUS:
      shift_ = control_ = alt_ = false;
      if (callbacks_.lostFocus) callbacks_.lostFocus();
      return 0;
    case WM_DESTROY:
      hwnd_ = 0;
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

}  // namespace engine::loader
