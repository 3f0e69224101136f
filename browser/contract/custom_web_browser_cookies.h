#pragma once
// Optional back-end interface: the engine's cookie store.

#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserCookies : IInterface {
  static constexpr GUID IID = "{6B92ADFC-FD76-4708-B8AB-60904123449E}"_guid;
  using Inherited = IInterface;

  // The cookies arrive later through the control's DoGetCookies.
  virtual void GetCookies(const String& AURI) = 0;
  virtual void AddCookie(const TVuvWebBrowserCookie& ACookie) = 0;
  virtual void DeleteAllCookies() = 0;
  virtual void DeleteCookie(const String& AName, const String& ADomain, const String& APath) = 0;
};
