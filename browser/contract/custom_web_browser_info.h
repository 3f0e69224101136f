#pragma once
// Optional back-end interface: read-only facts about the engine and the page.
// Before the engine exists every query answers its empty value.

#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserInfo : IInterface {
  static constexpr GUID IID = "{A89FBC24-BA7C-486C-8D49-1C8F6D60418D}"_guid;
  using Inherited = IInterface;

  virtual String GetDocumentTitle() = 0;
  virtual bool GetContainsFullScreenElement() = 0;
  // The native window that hosts the view; 0 when unknown.
  virtual HWND GetParentWindow() = 0;
  virtual String GetBrowserVersion() = 0;
  virtual String GetUserDataFolder() = 0;
};
