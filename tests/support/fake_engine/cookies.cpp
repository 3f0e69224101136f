#include "tests/support/fake_engine/cookies.h"

#include <algorithm>
#include <cmath>

namespace fake_engine {
namespace {

std::string Text(LPCWSTR text) { return runtime::ToUtf8(runtime::FromWStr(text)); }

// Reads one string property through a pointer to its getter. The buffer is taken over before hr is
// looked at, so it is released on failure too; *out changes on success alone.
HRESULT ReadText(ICoreWebView2Cookie* cookie, HRESULT (ICoreWebView2Cookie::*getter)(LPWSTR*), std::string* out) {
  LPWSTR value = nullptr;
  const HRESULT hr = (cookie->*getter)(&value);
  const String text = runtime::TakeCoTaskMemString(value);
  if (SUCCEEDED(hr)) *out = runtime::ToUtf8(text);
  return hr;
}

// Every value of any cookie object, read through its interface.
HRESULT ReadCookie(ICoreWebView2Cookie* cookie, CookieData* data) {
  HRESULT hr = ReadText(cookie, &ICoreWebView2Cookie::get_Name, &data->name);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Value, &data->value);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Domain, &data->domain);
  if (SUCCEEDED(hr)) hr = ReadText(cookie, &ICoreWebView2Cookie::get_Path, &data->path);
  if (SUCCEEDED(hr)) hr = cookie->get_Expires(&data->expires);
  if (SUCCEEDED(hr)) hr = cookie->get_IsHttpOnly(&data->httpOnly);
  if (SUCCEEDED(hr)) hr = cookie->get_SameSite(&data->sameSite);
  if (SUCCEEDED(hr)) hr = cookie->get_IsSecure(&data->secure);
  return hr;
}

bool IsWebAddress(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

}  // namespace

bool CookieMatches(const CookieData& cookie, std::string_view uri) {
  if (uri.empty()) return true;
  if (!IsWebAddress(uri)) return false;
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view rest = uri.substr(scheme + 3);
  const std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  host = host.substr(0, host.find(':'));
  if (cookie.secure && uri.substr(0, scheme) != "https") return false;
  std::string_view domain = cookie.domain;
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  const bool hostMatches =
      host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                         host[host.size() - domain.size() - 1] == '.');
  return hostMatches && path.starts_with(cookie.path);
}

Cookie::Cookie(std::shared_ptr<State> state, CookieData values)
    : FakeObject(std::move(state)), data(std::move(values)) {}

#define FAKE_IF "ICoreWebView2Cookie::"
HRESULT Cookie::get_Name(LPWSTR* value) { return Run(FAKE_IF "get_Name", [&] { return OutText(value, data.name); }); }
HRESULT Cookie::get_Value(LPWSTR* value) {
  return Run(FAKE_IF "get_Value", [&] { return OutText(value, data.value); });
}
HRESULT Cookie::put_Value(LPCWSTR value) {
  return Run(FAKE_IF "put_Value", [&] {
    if (!value) return E_POINTER;
    data.value = Text(value);
    return S_OK;
  }, value);
}
HRESULT Cookie::get_Domain(LPWSTR* value) {
  return Run(FAKE_IF "get_Domain", [&] { return OutText(value, data.domain); });
}
HRESULT Cookie::get_Path(LPWSTR* value) { return Run(FAKE_IF "get_Path", [&] { return OutText(value, data.path); }); }
HRESULT Cookie::get_Expires(double* value) {
  return Run(FAKE_IF "get_Expires", [&] { return Out(value, data.expires); });
}
HRESULT Cookie::put_Expires(double value) {
  return Run(FAKE_IF "put_Expires", [&] {
    if (!std::isfinite(value) || (value < 0 && value != -1)) return E_INVALIDARG;
    data.expires = value;
    return S_OK;
  }, value);
}
HRESULT Cookie::get_IsHttpOnly(BOOL* value) {
  return Run(FAKE_IF "get_IsHttpOnly", [&] { return Out(value, data.httpOnly); });
}
HRESULT Cookie::put_IsHttpOnly(BOOL value) {
  return Run(FAKE_IF "put_IsHttpOnly", [&] { data.httpOnly = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT Cookie::get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* value) {
  return Run(FAKE_IF "get_SameSite", [&] { return Out(value, data.sameSite); });
}
HRESULT Cookie::put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND value) {
  return Run(FAKE_IF "put_SameSite", [&] {
    if (value < COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE || value > COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT) {
      return E_INVALIDARG;
    }
    data.sameSite = value;
    return S_OK;
  }, value);
}
HRESULT Cookie::get_IsSecure(BOOL* value) {
  return Run(FAKE_IF "get_IsSecure", [&] { return Out(value, data.secure); });
}
HRESULT Cookie::put_IsSecure(BOOL value) {
  return Run(FAKE_IF "put_IsSecure", [&] { data.secure = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT Cookie::get_IsSession(BOOL* value) {
  return Run(FAKE_IF "get_IsSession", [&] { return Out(value, data.expires == -1 ? TRUE : FALSE); });
}
#undef FAKE_IF

HRESULT CookieList::get_Count(UINT* value) {
  return Run("ICoreWebView2CookieList::get_Count", [&] { return Out(value, cookies.size()); });
}

HRESULT CookieList::GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) {
  return Run("ICoreWebView2CookieList::GetValueAtIndex", [&] {
    if (!cookie) return E_POINTER;
    if (index >= cookies.size()) return E_INVALIDARG;
    return OutObject(cookie, ComPtr<ICoreWebView2Cookie>(cookies[index].Get()));
  }, index);
}

#define FAKE_IF "ICoreWebView2CookieManager::"
HRESULT CookieManager::GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) {
  return Run(FAKE_IF "GetCookies", [&] {
    if (!uri || (*uri && !IsWebAddress(Text(uri)))) return E_INVALIDARG;
    if (!handler) return E_POINTER;
    const HRESULT hr = TakeCompletionFailure();
    Post([self = ComPtr<CookieManager>(this), done = ComPtr<ICoreWebView2GetCookiesCompletedHandler>(handler), hr,
          address = Text(uri)] {
      if (FAILED(hr)) {
        done->Invoke(hr, nullptr);
        return;
      }
      // Taken when the completion runs, as the store is then.
      ComPtr<CookieList> list(new CookieList(self->state()));
      for (const CookieData& data : self->state()->cookies) {
        if (CookieMatches(data, address)) list->cookies.emplace_back(new Cookie(self->state(), data));
      }
      done->Invoke(S_OK, list.Get());
    });
    return S_OK;
  }, uri, handler);
}

HRESULT CookieManager::CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                                    ICoreWebView2Cookie** cookie) {
  return Run(FAKE_IF "CreateCookie", [&] {
    if (!cookie) return E_POINTER;
    // An empty value or path is accepted, unlike an empty name or domain.
    if (!name || !*name || !value || !domain || !*domain || !path) return E_INVALIDARG;
    CookieData data;
    data.name = Text(name);
    data.value = Text(value);
    data.domain = Text(domain);
    data.path = *path ? Text(path) : "/";
    return OutObject(cookie, ComPtr<ICoreWebView2Cookie>(new Cookie(state(), std::move(data))));
  }, name, value, domain, path);
}

HRESULT CookieManager::CopyCookie(ICoreWebView2Cookie* cookieParam, ICoreWebView2Cookie** cookie) {
  return Run(FAKE_IF "CopyCookie", [&] {
    if (!cookie) return E_POINTER;
    if (!cookieParam) return E_INVALIDARG;
    CookieData data;
    if (HRESULT hr = ReadCookie(cookieParam, &data); FAILED(hr)) return hr;
    return OutObject(cookie, ComPtr<ICoreWebView2Cookie>(new Cookie(state(), std::move(data))));
  }, cookieParam);
}

HRESULT CookieManager::AddOrUpdateCookie(ICoreWebView2Cookie* cookie) {
  return Run(FAKE_IF "AddOrUpdateCookie", [&] {
    if (!cookie) return E_INVALIDARG;
    CookieData data;
    if (HRESULT hr = ReadCookie(cookie, &data); FAILED(hr)) return hr;
    if (data.name.empty() || data.domain.empty()) return E_INVALIDARG;
    auto& store = state()->cookies;
    auto same = std::find_if(store.begin(), store.end(), [&](const CookieData& c) {
      return c.name == data.name && c.domain == data.domain && c.path == data.path;
    });
    if (same != store.end()) {
      *same = std::move(data);
    } else {
      store.push_back(std::move(data));
    }
    return S_OK;
  }, cookie);
}

HRESULT CookieManager::DeleteCookie(ICoreWebView2Cookie* cookie) {
  return Run(FAKE_IF "DeleteCookie", [&] {
    if (!cookie) return E_INVALIDARG;
    CookieData data;
    if (HRESULT hr = ReadCookie(cookie, &data); FAILED(hr)) return hr;
    std::erase_if(state()->cookies, [&](const CookieData& c) {
      return c.name == data.name && c.domain == data.domain && c.path == data.path;
    });
    return S_OK;
  }, cookie);
}

HRESULT CookieManager::DeleteCookies(LPCWSTR name, LPCWSTR uri) {
  return Run(FAKE_IF "DeleteCookies", [&] {
    if (!name || !*name || !uri || !IsWebAddress(Text(uri))) return E_INVALIDARG;
    const std::string n = Text(name), address = Text(uri);
    std::erase_if(state()->cookies, [&](const CookieData& c) { return c.name == n && CookieMatches(c, address); });
    return S_OK;
  }, name, uri);
}

HRESULT CookieManager::DeleteCookiesWithDomainAndPath(LPCWSTR name, LPCWSTR domain, LPCWSTR path) {
  return Run(FAKE_IF "DeleteCookiesWithDomainAndPath", [&] {
    if (!name || !*name) return E_INVALIDARG;
    const std::string n = Text(name), d = Text(domain), p = Text(path);
    // Domains are compared as plain text here, without the dot and subdomain rules of
    // CookieMatches: "site" leaves a cookie stored for ".site" in place. Matching nothing still
    // gives S_OK.
    std::erase_if(state()->cookies, [&](const CookieData& c) {
      return c.name == n && (d.empty() || c.domain == d) && (p.empty() || c.path == p);
    });
    return S_OK;
  }, name, domain, path);
}

HRESULT CookieManager::DeleteAllCookies() {
  return Run(FAKE_IF "DeleteAllCookies", [&] {
    state()->cookies.clear();
    return S_OK;
  });
}
#undef FAKE_IF

}  // namespace fake_engine
