#pragma once
// Cookies of the web view's profile.

#include "engine/public/handlers.h"

struct ICoreWebView2Cookie : IUnknown {
  static constexpr GUID IID = "{EE6E816D-9271-4E22-8A33-54FBDF5451F3}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Name(LPWSTR* name) = 0;
  virtual HRESULT get_Value(LPWSTR* value) = 0;
  virtual HRESULT put_Value(LPCWSTR value) = 0;
  virtual HRESULT get_Domain(LPWSTR* domain) = 0;
  virtual HRESULT get_Path(LPWSTR* path) = 0;
  // Seconds since 1970-01-01 UTC; -1 for a session cookie.
  virtual HRESULT get_Expires(double* expires) = 0;
  virtual HRESULT put_Expires(double expires) = 0;
  virtual HRESULT get_IsHttpOnly(BOOL* isHttpOnly) = 0;
  virtual HRESULT put_IsHttpOnly(BOOL isHttpOnly) = 0;
  virtual HRESULT get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* sameSite) = 0;
  virtual HRESULT put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite) = 0;
  virtual HRESULT get_IsSecure(BOOL* isSecure) = 0;
  virtual HRESULT put_IsSecure(BOOL isSecure) = 0;
  virtual HRESULT get_IsSession(BOOL* isSession) = 0;
};

struct ICoreWebView2CookieList : IUnknown {
  static constexpr GUID IID = "{EF5BB99F-0810-462B-BB0A-2E1EC260EF92}"_guid;
  using Inherited = IUnknown;

  // Indexes for GetValueAtIndex start at 0, so with a count of 3 the last one is 2.
  virtual HRESULT get_Count(UINT* count) = 0;
  virtual HRESULT GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) = 0;
};

struct ICoreWebView2CookieManager : IUnknown {
  static constexpr GUID IID = "{720CFD0D-99C4-4523-AB89-C87A9C564CC3}"_guid;
  using Inherited = IUnknown;

  // The cookies that a request to uri (http or https) would carry; all
  // cookies when uri is empty. A failed request completes with its failure
  // and no list. Input the engine cannot use (an empty name, a domain that
  // is no host name, a path not from "/", an address of another scheme) is
  // refused with E_INVALIDARG here and below.
  virtual HRESULT GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) = 0;
  // A cookie object only; AddOrUpdateCookie stores it.
  virtual HRESULT CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                               ICoreWebView2Cookie** cookie) = 0;
  // A new cookie object with the values of any cookie object.
  virtual HRESULT CopyCookie(ICoreWebView2Cookie* cookieParam, ICoreWebView2Cookie** cookie) = 0;
  virtual HRESULT AddOrUpdateCookie(ICoreWebView2Cookie* cookie) = 0;
  // The stored cookie with the cookie's name, domain and path.
  virtual HRESULT DeleteCookie(ICoreWebView2Cookie* cookie) = 0;
  // The cookies of that name that a request to uri would carry.
  virtual HRESULT DeleteCookies(LPCWSTR name, LPCWSTR uri) = 0;
  // Exact domain and path; an empty one matches any.
  virtual HRESULT DeleteCookiesWithDomainAndPath(LPCWSTR name, LPCWSTR domain, LPCWSTR path) = 0;
  virtual HRESULT DeleteAllCookies() = 0;
};
