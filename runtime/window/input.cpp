// Input delivered as a display would deliver it, for tests and automation.

#include "runtime/window/window_backend.h"

namespace runtime {
namespace {

bool IsButtonPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

}  // namespace

// Delivered at once on the calling thread, so a test sees the effects when the
// call returns. A window that cannot take the focus still gets the message.
void InjectInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return;
  if (IsButtonPress(message) && GetFocus() != hwnd) SetFocus(hwnd);
  SendMessageW(hwnd, message, wParam, lParam);
  if (message != WM_RBUTTONUP) return;
  // The procedure may have destroyed the window; then the menu request has no target.
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (!ClientToScreen(hwnd, &point)) return;
  SendMessageW(hwnd, WM_CONTEXTMENU, hwnd, MAKELPARAM(point.x, point.y));
}

}  // namespace runtime
