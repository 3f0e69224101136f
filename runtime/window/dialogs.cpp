// Message boxes and popup menus: checked here, shown by the window back end.

#include "runtime/window/window_backend.h"

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (owner != 0 && !IsWindow(owner)) return 0;
  // A missing caption reads "Error", as on the platform.
  const String title = caption ? runtime::FromWStr(caption) : String(u"Error");
  return runtime::CurrentWindowBackend().MessageBox(owner, runtime::FromWStr(text), title, type);
}

int InputBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, String* value) {
  if (!value || (owner != 0 && !IsWindow(owner))) return IDCANCEL;
  const String title = caption ? runtime::FromWStr(caption) : String();
  return runtime::CurrentWindowBackend().InputBox(owner, text ? runtime::FromWStr(text) : String(), title, value);
}

UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, HWND owner) {
  // The platform needs an owner to send the menu's messages to.
  if (items.empty() || !IsWindow(owner)) return 0;
  return runtime::CurrentWindowBackend().TrackPopupMenu(items, screenPoint, owner);
}
