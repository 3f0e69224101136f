#pragma once
// A cookie as the control reads, adds and reports it.

#include <vector>

#include "runtime/text/ustring.h"
#include "vcl/system/datetime.h"

// sstSameSite is the engine's strict kind; values pass to and from the engine unchanged.
enum class TVuvWebBrowserSameSiteType : int { sstNone, sstLax, sstSameSite };
using enum TVuvWebBrowserSameSiteType;

struct TVuvWebBrowserCookie {
  String Path;
  String Name;
  // UTC; 0 or less adds a session cookie.
  TDateTime Expires = 0;
  String Domain;
  bool Secure = false;
  bool HTTPOnly = false;
  String Value;
  // The engine's session flag; adding a cookie ignores it.
  bool Session = false;
  TVuvWebBrowserSameSiteType SameSite = sstNone;
};

// What a cookie request delivers, in the engine's order.
using TVuvWebBrowserCookieArray = std::vector<TVuvWebBrowserCookie>;
