#pragma once
// Cookies: a cookie object, a list handed to GetCookies' completion, and the
// manager over the profile's store (kept in State, so every web view of the
// engine shares it and a test can fill or read it directly).

#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

class Cookie final : public FakeObject<ICoreWebView2Cookie> {
 public:
  Cookie(std::shared_ptr<State> state, CookieData data);
  HRESULT get_Name(LPWSTR* value) override;
  HRESULT get_Value(LPWSTR* value) override;
  HRESULT put_Value(LPCWSTR value) override;
  HRESULT get_Domain(LPWSTR* value) override;
  HRESULT get_Path(LPWSTR* value) override;
  HRESULT get_Expires(double* value) override;
  HRESULT put_Expires(double value) override;
  HRESULT get_IsHttpOnly(BOOL* value) override;
  HRESULT put_IsHttpOnly(BOOL value) override;
  HRESULT get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* value) override;
  HRESULT put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND value) override;
  HRESULT get_IsSecure(BOOL* value) override;
  HRESULT put_IsSecure(BOOL value) override;
  HRESULT get_IsSession(BOOL* value) override;

  CookieData data;
};

class CookieList final : public FakeObject<ICoreWebView2CookieList> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Count(UINT* value) override;
  HRESULT GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) override;

  std::vector<ComPtr<Cookie>> cookies;
};

class CookieManager final : public FakeObject<ICoreWebView2CookieManager> {
 public:
  using FakeObject::FakeObject;
  HRESULT GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) override;
  HRESULT CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                       ICoreWebView2Cookie** cookie) override;
  HRESULT CopyCookie(ICoreWebView2Cookie* cookieParam, ICoreWebView2Cookie** cookie) override;
  // Reads the cookie through its interface, so any implementation will do.
  HRESULT AddOrUpdateCookie(ICoreWebView2Cookie* cookie) override;
  HRESULT DeleteCookie(ICoreWebView2Cookie* cookie) override;
  // The named cookies a request to uri would carry.
  HRESULT DeleteCookies(LPCWSTR name, LPCWSTR uri) override;
  // Empty domain or path: any.
  HRESULT DeleteCookiesWithDomainAndPath(LPCWSTR name, LPCWSTR domain, LPCWSTR path) override;
  HRESULT DeleteAllCookies() override;
};

// Whether a request to `uri` would carry the cookie; every cookie for "".
// An address that is not http or https carries none.
bool CookieMatches(const CookieData& cookie, std::string_view uri);

}  // namespace fake_engine
