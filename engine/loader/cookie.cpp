/*
 * Checks the parts of a cookie and carries cookies between plain CookieValues, the browser
 * protocol's JSON and the COM objects the host sees. IsCookie joins the checks of the single
 * parts, and the Cookie setters for value and expiry use the same ones, so a refused change leaves
 * the old value in place. CookieFromProtocol, CookieToProtocol and ReadCookie only convert;
 * checking the result with IsCookie is a separate step.
 */
#include "engine/loader/cookie.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "engine/loader/com_strings.h"
#include "engine/loader/plain_text.h"

namespace engine::loader {

namespace {

using Json = nlohmann::json;

// Control characters, and ';' that would end the attribute.
bool IsPlainText(const std::string& text) {
  // Read as unsigned, since the bytes of non-ASCII UTF-8 text could otherwise be negative and
  // count as control characters. Such text passes.
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == ';') return false;
  }
  return true;
}

// Taking the getter as a member pointer lets one function serve both flags. The output is written
// even when the getter fails, so look at the result first.
HRESULT ReadFlag(ICoreWebView2Cookie* cookie, HRESULT (ICoreWebView2Cookie::*getter)(BOOL*), bool* out) {
  BOOL value = FALSE;
  const HRESULT hr = (cookie->*getter)(&value);
  *out = value != FALSE;
  return hr;
}

// Lax also stands in for a value outside the enumeration, which a host's own cookie object could
// return.
const char* SameSiteName(COREWEBVIEW2_COOKIE_SAME_SITE_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE:
      return "None";
    case COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT:
      return "Strict";
    default:
      return "Lax";
  }
}

}  // namespace

// An '=' would end the name early where a cookie is written as name=value. Spaces are allowed
// within a name, but not a name of spaces alone: "a b" passes, " " does not.
bool IsCookieName(const std::string& name) {
  return !name.empty() && IsPlainText(name) && name.find('=') == std::string::npos &&
         name.find_first_not_of(' ') != std::string::npos;
}

bool IsCookieValue(const std::string& value) { return IsPlainText(value); }

bool IsCookieDomain(const std::string& domain) {
  // Takes one optional leading dot, then labels that begin and end with a letter, digit or
  // underscore. ".example.com" passes; "-a.com", "a..com" and "a.com." do not. Being static, both
  // patterns are compiled once.
  static const std::regex host(R"(^\.?[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?(\.[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?)*$)");
  static const std::regex ipv6(R"(^\[[0-9A-Fa-f:.]+\]$)");
  // The length is tested before the patterns run, which keeps long text away from the recursive
  // matcher.
  return !domain.empty() && domain.size() <= 253 && (std::regex_match(domain, host) || std::regex_match(domain, ipv6));
}

bool IsCookiePath(const std::string& path) { return !path.empty() && path.front() == '/' && IsPlainText(path); }

// Zero and up are times; -1 is the one negative number allowed, WebView2's mark for a session
// cookie. NaN and the infinities fail the first test.
bool IsCookieExpiry(double expires) { return std::isfinite(expires) && (expires >= 0 || expires == -1); }

// Checked by hand: a regular expression recurses once per character and
// overflows the stack on a long address.
bool IsCookieAddress(const std::string& uri) {
  if (!IsPlainText(uri)) return false;
  const std::string scheme = Lower(uri.substr(0, 8));
  const std::size_t start = scheme.rfind("https://", 0) == 0 ? 8 : scheme.rfind("http://", 0) == 0 ? 7 : 0;
  if (start == 0) return false;
  constexpr const char* kSpace = " \t\n\v\f\r";
  const std::size_t end = std::min(uri.find_first_of("/?#", start), uri.size());
  const std::string authority = uri.substr(start, end - start);
  return !authority.empty() && authority.find_first_of(std::string(kSpace) + "@") == std::string::npos &&
         uri.find_first_of(kSpace, end) == std::string::npos;
}

bool IsCookie(const CookieValues& values) {
  return IsCookieName(values.name) && IsCookieValue(values.value) && IsCookieDomain(values.domain) &&
         IsCookiePath(values.path) && IsCookieExpiry(values.expires);
}

// Missing keys take the defaults given here, but the JSON library throws when a key holds another
// type, so callers must expect that.
CookieValues CookieFromProtocol(const Json& cookie) {
  CookieValues values;
  values.name = cookie.value("name", std::string());
  values.value = cookie.value("value", std::string());
  values.domain = cookie.value("domain", std::string());
  values.path = cookie.value("path", std::string("/"));
  const auto expires = cookie.find("expires");
  // The session mark wins over any expiry sent along with it; the field then keeps its initial
  // value.
  if (!cookie.value("session", false) && expires != cookie.end() && expires->is_number()) {
    values.expires = expires->get<double>();
  }
  values.httpOnly = cookie.value("httpOnly", false);
  values.secure = cookie.value("secure", false);
  const std::string sameSite = cookie.value("sameSite", std::string());
  if (sameSite == "None") {
    values.sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
  } else if (sameSite == "Strict") {
    values.sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT;
  }
  return values;
}

Json CookieToProtocol(const CookieValues& values) {
  Json params = {{"name", values.name},       {"value", values.value},   {"domain", values.domain},
                 {"path", values.path},       {"secure", values.secure}, {"httpOnly", values.httpOnly}};
  // Leaving the expiry out is how the protocol is told of a session cookie.
  if (!values.session()) params["expires"] = values.expires;
  // Browsers reject SameSite=None on a cookie that is not Secure, so that pair is sent with no
  // sameSite at all. None with secure set sends "None", and Strict is sent either way.
  if (values.sameSite != COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE || values.secure) {
    params["sameSite"] = SameSiteName(values.sameSite);
  }
  return params;
}

std::optional<CookieValues> ReadCookie(ICoreWebView2Cookie* cookie) {
  if (!cookie) return std::nullopt;
  // An object of this class gives its values directly; any other implementation is read through
  // its interface.
  if (auto* ours = dynamic_cast<Cookie*>(cookie)) return ours->values();
  CookieValues values;
  // Each getter runs only if those before it succeeded, so the first failure is kept and a
  // half-read cookie is never returned.
  HRESULT hr = ReadText(cookie, &ICoreWebView2Cookie::get_Name, &values.name);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Value, &values.value);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Domain, &values.domain);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Path, &values.path);
  if (SUCCEEDED(hr)) hr = cookie->get_Expires(&values.expires);
  if (SUCCEEDED(hr)) hr = ReadFlag(cookie, &ICoreWebView2Cookie::get_IsHttpOnly, &values.httpOnly);
  if (SUCCEEDED(hr)) hr = ReadFlag(cookie, &ICoreWebView2Cookie::get_IsSecure, &values.secure);
  if (SUCCEEDED(hr)) hr = cookie->get_SameSite(&values.sameSite);
  if (FAILED(hr)) return std::nullopt;
  return values;
}

HRESULT Cookie::get_Name(LPWSTR* name) { return CopyOut(std::string_view(values_.name), name); }
HRESULT Cookie::get_Value(LPWSTR* value) { return CopyOut(std::string_view(values_.value), value); }

HRESULT Cookie::put_Value(LPCWSTR value) {
  if (!value) return E_POINTER;
  std::string text = Utf8(value);
  // The check works on UTF-8 bytes, so the text is converted first, and stored only once it has
  // passed.
  if (!IsCookieValue(text)) return E_INVALIDARG;
  values_.value = std::move(text);
  return S_OK;
}

HRESULT Cookie::get_Domain(LPWSTR* domain) { return CopyOut(std::string_view(values_.domain), domain); }
HRESULT Cookie::get_Path(LPWSTR* path) { return CopyOut(std::string_view(values_.path), path); }
HRESULT Cookie::get_Expires(double* expires) { return CopyOut(values_.expires, expires); }

HRESULT Cookie::put_Expires(double expires) {
  if (!IsCookieExpiry(expires)) return E_INVALIDARG;
  values_.expires = expires;
  return S_OK;
}

HRESULT Cookie::get_IsHttpOnly(BOOL* isHttpOnly) { return CopyOut(values_.httpOnly, isHttpOnly); }

HRESULT Cookie::put_IsHttpOnly(BOOL isHttpOnly) {
  values_.httpOnly = isHttpOnly != FALSE;
  return S_OK;
}

HRESULT Cookie::get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* sameSite) { return CopyOut(values_.sameSite, sameSite); }

HRESULT Cookie::put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite) {
  // NONE is the lowest value of the enumeration and STRICT the highest, with Lax between them.
  if (sameSite < COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE || sameSite > COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT) {
    return E_INVALIDARG;
  }
  values_.sameSite = sameSite;
  return S_OK;
}

HRESULT Cookie::get_IsSecure(BOOL* isSecure) { return CopyOut(values_.secure, isSecure); }

HRESULT Cookie::put_IsSecure(BOOL isSecure) {
  values_.secure = isSecure != FALSE;
  return S_OK;
}

HRESULT Cookie::get_IsSession(BOOL* isSession) { return CopyOut(values_.session(), isSession); }

HRESULT CookieList::get_Count(UINT* count) { return CopyOut(static_cast<UINT>(cookies_.size()), count); }

// Gives out the list's own cookie object, so a change the host makes to it shows when the same
// index is read again.
HRESULT CookieList::GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) {
  if (!cookie) return E_POINTER;
  *cookie = nullptr;
  if (index >= cookies_.size()) return E_INVALIDARG;
  *cookie = ComPtr<ICoreWebView2Cookie>(cookies_[index].Get()).Detach();
  return S_OK;
}

}  // namespace engine::loader
