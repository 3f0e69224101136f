// The engine's cookies: read (delivered later as OnGetCookies), added or
// updated, deleted by name, domain and path, and all deleted. Each call
// needs the web view's second interface and its cookie manager, and does
// nothing without them.

#include <cmath>
#include <cstdint>

#include "edge/engine_values.h"
#include "edge/sinks/cookie_sinks.h"
#include "edge/win_web_browser.h"
#include "vcl/system/datetime.h"

namespace {

ComPtr<ICoreWebView2CookieManager> CookieManagerOf(ICoreWebView2* AWebView) {
  const auto second = ComPtr<ICoreWebView2>(AWebView).As<ICoreWebView2_2>();
  ComPtr<ICoreWebView2CookieManager> manager;
  if (!second || FAILED(second->get_CookieManager(manager.ReleaseAndGetAddressOf()))) return {};
  return manager;
}

// Without blanks and control characters at either end.
String Trimmed(const String& AText) {
  std::size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ') ++first;
  while (last > first && AText[last - 1] <= u' ') --last;
  return AText.substr(first, last - first);
}

// The engine's expiry: whole seconds since 1970 (UTC), -1 for a session
// cookie (Expires 0 or less). A moment before 1970 is long past: it stays
// past as 1970 itself instead of reading as the engine's session mark.
double EngineExpiry(TDateTime AExpires) {
  if (!(AExpires > 0)) return -1.0;
  const std::int64_t seconds = DateTimeToUnix(AExpires, true);
  return seconds < 0 ? 0.0 : static_cast<double>(seconds);
}


}  // namespace

void TVuvWinWebBrowser::GetCookies(const String& AURI) {
  const auto manager = CookieManagerOf(FWebBrowserWebView2.Get());
  if (!manager) return;
  ComPtr<TCoreWebView2GetCookiesCompletedHandler> handler(new TCoreWebView2GetCookiesCompletedHandler(FLink));
  manager->GetCookies(AURI.c_str(), handler.Get());
}

void TVuvWinWebBrowser::AddCookie(const TVuvWebBrowserCookie& ACookie) {
  const auto manager = CookieManagerOf(FWebBrowserWebView2.Get());
  if (!manager) return;
  ComPtr<ICoreWebView2Cookie> cookie;
  const String name = Trimmed(ACookie.Name);
  if (FAILED(manager->CreateCookie(name.c_str(), ACookie.Value.c_str(), ACookie.Domain.c_str(), ACookie.Path.c_str(),
                                   cookie.ReleaseAndGetAddressOf())) ||
      !cookie) {
    return;
  }
  // An expiry the engine refuses would leave a session cookie where the
  // host asked for another: nothing is added then.
  if (FAILED(cookie->put_Expires(EngineExpiry(ACookie.Expires)))) return;
  cookie->put_IsHttpOnly(ToBool(ACookie.HTTPOnly));
  cookie->put_SameSite(static_cast<COREWEBVIEW2_COOKIE_SAME_SITE_KIND>(ACookie.SameSite));
  cookie->put_IsSecure(ToBool(ACookie.Secure));
  manager->AddOrUpdateCookie(cookie.Get());
}

void TVuvWinWebBrowser::DeleteAllCookies() {
  if (const auto manager = CookieManagerOf(FWebBrowserWebView2.Get())) manager->DeleteAllCookies();
}

void TVuvWinWebBrowser::DeleteCookie(const String& AName, const String& ADomain, const String& APath) {
  if (const auto manager = CookieManagerOf(FWebBrowserWebView2.Get())) {
    manager->DeleteCookiesWithDomainAndPath(AName.c_str(), ADomain.c_str(), APath.c_str());
  }
}
