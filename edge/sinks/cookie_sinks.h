#pragma once
// The completion of a cookie request: the engine's cookies become the
// control's records and are raised as OnGetCookies.

#include "browser/models/cookie.h"
#include "edge/sinks/sink.h"

class TCoreWebView2GetCookiesCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2GetCookiesCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  // OnGetCookies follows every request, with an empty array when the engine
  // gave no list. Answers the status of reading the list.
  HRESULT Invoke(HRESULT errorCode, ICoreWebView2CookieList* cookieList) override;
};

// One engine cookie as the control's record. A session cookie's Expires is
// 0, as AddCookie takes one; other expiries are whole seconds, UTC.
TVuvWebBrowserCookie CookieRecord(ICoreWebView2Cookie* ACookie);
