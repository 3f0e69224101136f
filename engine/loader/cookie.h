#pragma once
// A cookie of the profile, as the cookie manager hands it out and takes it
// back (cookie_manager.h), and the list a cookie request delivers. A cookie
// object is only values: storing it is AddOrUpdateCookie's work.
//
// Every value the host sets is checked here, so a cookie object never holds
// what the browser would take for another attribute or another cookie: a
// name, value, domain or path with a control character or a ';' is refused,
// a name is never empty and has no '=', a domain is a host name (a leading
// '.' for a domain cookie) or an IP address, and a path starts with '/'.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

struct CookieValues {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  double expires = -1;  // seconds since 1970-01-01 UTC; -1: a session cookie
  bool httpOnly = false;
  bool secure = false;
  // The browser's default for a cookie that names none.
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;

  bool session() const { return expires == -1; }
};

bool IsCookieName(const std::string& name);
bool IsCookieValue(const std::string& value);
bool IsCookieDomain(const std::string& domain);
bool IsCookiePath(const std::string& path);
bool IsCookieExpiry(double expires);
// An http or https address with a host: what cookies are sent to.
bool IsCookieAddress(const std::string& uri);
// Whether all of them hold.
bool IsCookie(const CookieValues& values);

// A cookie as the protocol describes it (Network.Cookie).
CookieValues CookieFromProtocol(const nlohmann::json& cookie);
// The parameters of Network.setCookie. The browser refuses a cookie without
// any same-site restriction unless it is Secure; such a cookie is stored
// with the browser's default restriction (Lax) instead of being lost.
nlohmann::json CookieToProtocol(const CookieValues& values);
// The values of any cookie object, read through its interface; nothing when
// a getter fails.
std::optional<CookieValues> ReadCookie(ICoreWebView2Cookie* cookie);

class Cookie final : public runtime::ComObject<ICoreWebView2Cookie> {
 public:
  explicit Cookie(CookieValues values) : values_(std::move(values)) {}
  const CookieValues& values() const { return values_; }

  HRESULT get_Name(LPWSTR* name) override;
  HRESULT get_Value(LPWSTR* value) override;
  HRESULT put_Value(LPCWSTR value) override;
  HRESULT get_Domain(LPWSTR* domain) override;
  HRESULT get_Path(LPWSTR* path) override;
  HRESULT get_Expires(double* expires) override;
  // -1 makes a session cookie; anything else below 0 is refused.
  HRESULT put_Expires(double expires) override;
  HRESULT get_IsHttpOnly(BOOL* isHttpOnly) override;
  HRESULT put_IsHttpOnly(BOOL isHttpOnly) override;
  HRESULT get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* sameSite) override;
  HRESULT put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite) override;
  HRESULT get_IsSecure(BOOL* isSecure) override;
  HRESULT put_IsSecure(BOOL isSecure) override;
  HRESULT get_IsSession(BOOL* isSession) override;

 private:
  CookieValues values_;
};

class CookieList final : public runtime::ComObject<ICoreWebView2CookieList> {
 public:
  explicit CookieList(std::vector<ComPtr<Cookie>> cookies) : cookies_(std::move(cookies)) {}

  HRESULT get_Count(UINT* count) override;
  HRESULT GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) override;

 private:
  std::vector<ComPtr<Cookie>> cookies_;
};

}  // namespace engine::loader
