#pragma once
// The engine's own child window inside the host's parent window: it takes
// the place, visibility and focus the controller is given, and turns the
// mouse and keyboard messages it receives into input for the page.
//
// A headless back end keeps the window as a record only; input delivered to
// it (by automation) still reaches the page.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/com/types.h"
#include "runtime/window/window.h"

namespace engine::loader {

class ViewWindow {
 public:
  struct Callbacks {
    // An input event for the page's session (Input.dispatchMouseEvent, ...).
    std::function<void(const std::string& method, nlohmann::json params)> input;
    // A key the browser itself may handle first; true: handled, the page
    // does not get it.
    std::function<bool(bool down, UINT virtualKey)> accelerator;
    // The person zooms, as in a browser: Control with the wheel or with plus
    // (+1), minus (-1) or 0 (back to the page's own size). The page does
    // not get those keys or that wheel.
    std::function<void(int step)> zoom;
    std::function<void()> gotFocus;
    std::function<void()> lostFocus;
  };

  // Creates the window inside `parent`; IsOpen() is false when `parent` is no
  // window.
  ViewWindow(HWND parent, const RECT& bounds, bool visible, Callbacks callbacks);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  bool IsOpen() const { return hwnd_ != 0; }
  HWND Handle() const { return hwnd_; }
  void SetBounds(const RECT& bounds);
  void SetVisible(bool visible);
  // 0 parks the window: it stays, outside any parent, until given one.
  void SetParent(HWND parent);
  void Focus();
  // The pointer's shape over the window (a CSS cursor name).
  void SetCursor(const std::string& name);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // `keys` are the message's MK_ flags: the buttons held after it.
  void Mouse(const char* type, WPARAM keys, LPARAM lParam, const char* button, int clickCount);
  void Key(UINT message, WPARAM wParam, LPARAM lParam);
  void Wheel(UINT message, WPARAM wParam, LPARAM lParam);
  int Modifiers() const;

  HWND hwnd_ = 0;
  Callbacks callbacks_;
  // Modifier keys held, as the page is told of them.
  bool shift_ = false;
  bool control_ = false;
  bool alt_ = false;
  // The first half of a character typed as two WM_CHAR messages.
  char16_t leadSurrogate_ = 0;
  // The upright wheel's turn with Control held, until it makes a zoom step.
  int zoomWheel_ = 0;
  // A zoom key is down: its release is not the page's either.
  UINT zoomKey_ = 0;
};

}  // namespace engine::loader
