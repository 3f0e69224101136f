#pragma once
// Windows as the platform has them: handles with a parent, bounds, visibility,
// enabled state, focus, text and a window procedure that receives messages.
// The calls below work the same on every window back end; the back end only
// decides whether a native window stands behind a handle (see window_backend.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

// A window procedure. No exception may leave it: the window manager catches
// any that does, reports it on standard error and answers 0.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

struct WindowCreateParams {
  HWND parent = 0;        // 0: a top-level window
  String className;       // for diagnostics and lookups, e.g. u"TForm1"
  String text;            // caption
  RECT bounds{};          // in the parent's client coordinates (screen for top-level)
  bool visible = false;
  bool enabled = true;
  WindowProc proc;        // may be empty: DefWindowProcW answers
};

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// Creates the window and sends WM_CREATE before returning; 0 when the parent is
// not a window. The new window belongs to the calling thread, and goes away
// with it (without messages) if that thread ends first.
HWND CreateWindowW(const WindowCreateParams& params);
// Destroys the window and its children (children first get WM_DESTROY after
// their parent). The focus leaves a destroyed window. Only the owning thread
// may destroy a window, as on the platform.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
// Returns the previous parent, or 0 on failure.
HWND SetParent(HWND hwnd, HWND newParent);
DWORD GetWindowThreadId(HWND hwnd);

// Bounds are the outer rectangle in the parent's client coordinates. Windows
// here have no frame: the client area is the whole window. Sends WM_MOVE and
// WM_SIZE (client width and height in lParam) when they change.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // in parent client coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // origin 0,0
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// Sends WM_SHOWWINDOW when visibility changes; returns the previous visibility.
BOOL ShowWindow(HWND hwnd, int command);
// Visible itself and every ancestor visible.
BOOL IsWindowVisible(HWND hwnd);
// Returns whether the window was disabled before, as the platform does.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Gives the keyboard focus to hwnd (0: nobody): WM_KILLFOCUS to the old owner
// (wParam = new), then WM_SETFOCUS to the new one (wParam = old). Returns the old.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
String GetWindowTextString(HWND hwnd);
String GetClassNameString(HWND hwnd);

// Marks the window for painting; WM_PAINT is sent from the message loop when
// the queue is otherwise empty. UpdateWindow paints at once if invalid.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);

// Calls the window procedure directly, on the calling thread.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The default answers: WM_CLOSE destroys the window, others answer 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Child windows in z-order (first created first), and all top-level windows.
std::vector<HWND> GetChildWindows(HWND parent);

// The pointer's shape while it is over the window, by the name CSS gives it
// ("default", "pointer", "text", "wait", "crosshair", "move", "not-allowed",
// "ew-resize", ...). New windows show "default"; a name the display does not
// know shows the default arrow. The platform sets cursors in answer to
// WM_SETCURSOR; here the shape is a property of the window.
BOOL SetWindowCursor(HWND hwnd, const std::string& name);
std::string GetWindowCursor(HWND hwnd);

// Dots per inch of the display the window is on (96 at scale 1).
UINT GetDpiForWindow(HWND hwnd);
// Dots per inch of the primary display.
UINT GetDpiForSystem();

// Message boxes.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// Modal message box, with OK, or OK and Cancel (MB_OKCANCEL); headless:
// written to standard error and answered as nobody chose: IDOK for a box
// with OK alone, IDCANCEL with Cancel.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Modal box that asks for a line of text, starting with `*value`: IDOK with
// the text in `*value`, or IDCANCEL (always, headless).
int InputBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, String* value);

// Popup menus: a tree of items shown at a screen point; returns the chosen
// item's command id, 0 when nothing was chosen. Headless: nothing is chosen.
struct PopupMenuItem {
  UINT commandId = 0;   // 0 for a separator or a sub-menu
  String caption;       // "-" is a separator
  bool enabled = true;
  bool checked = false;
  bool radio = false;
  bool check = false;    // shown as a check box, checked or not
  String shortcut;       // the keys' text, shown beside the caption
  std::vector<std::uint8_t> icon;  // a PNG picture; empty for none
  std::vector<PopupMenuItem> children;
};
UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner);
// Headless: who picks from each popup menu in a person's place (tests); the
// chosen command id, 0 for none. Empty (the start): nothing is chosen.
using PopupMenuChooser = std::function<UINT(const std::vector<PopupMenuItem>& items, POINT screenPoint)>;
void SetHeadlessPopupMenuChooser(PopupMenuChooser chooser);
