#include "edge/sinks/cookie_sinks.h"

#include <cmath>

#include "browser/contract/web_browser_delegate.h"
#include "edge/engine_values.h"
#include "edge/win_web_browser.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "vcl/system/datetime.h"


TVuvWebBrowserCookie CookieRecord(ICoreWebView2Cookie* ACookie) {
  TVuvWebBrowserCookie record;
  record.Name = ReadText(ACookie, &ICoreWebView2Cookie::get_Name);
  record.Value = ReadText(ACookie, &ICoreWebView2Cookie::get_Value);
  record.Domain = ReadText(ACookie, &ICoreWebView2Cookie::get_Domain);
  record.Path = ReadText(ACookie, &ICoreWebView2Cookie::get_Path);
  record.HTTPOnly = ReadFlag(ACookie, &ICoreWebView2Cookie::get_IsHttpOnly);
  record.Secure = ReadFlag(ACookie, &ICoreWebView2Cookie::get_IsSecure);
  record.Session = ReadFlag(ACookie, &ICoreWebView2Cookie::get_IsSession);
  double expires = -1;
  // The engine's -1 of a session cookie is no moment: 0 says "session", as
  // AddCookie reads it.
  if (!record.Session && SUCCEEDED(ACookie->get_Expires(&expires)) && std::isfinite(expires) && expires >= 0) {
    record.Expires = UnixToDateTime(static_cast<std::int64_t>(std::trunc(expires)));
  }
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
  if (SUCCEEDED(ACookie->get_SameSite(&sameSite))) record.SameSite = static_cast<TVuvWebBrowserSameSiteType>(sameSite);
  return record;
}

HRESULT TCoreWebView2GetCookiesCompletedHandler::Invoke(HRESULT, ICoreWebView2CookieList* cookieList) {
  const ComPtr<ICoreWebView2GetCookiesCompletedHandler> keep(this);
  const ComPtr<ICoreWebView2CookieList> keepList(cookieList);
  return GuardedInvoke("the cookies' completion", [&] {
    HRESULT result = S_OK;
    TVuvWebBrowserCookieArray cookies;
    if (cookieList) {
      UINT count = 0;
      result = cookieList->get_Count(&count);
      if (SUCCEEDED(result)) cookies.resize(count);
      for (UINT i = 0; i < cookies.size(); ++i) {
        ComPtr<ICoreWebView2Cookie> cookie;
        result = cookieList->GetValueAtIndex(i, cookie.ReleaseAndGetAddressOf());
        // An entry the engine does not give stays an empty record.
        if (SUCCEEDED(result) && cookie) cookies[i] = CookieRecord(cookie.Get());
      }
    }
    TVuvWinWebBrowser* backEnd = FWebBrowser();
    if (TVuvWebBrowserDelegate* delegate = backEnd ? backEnd->Delegate() : nullptr) delegate->DoGetCookies(cookies);
    return result;
  });
}
