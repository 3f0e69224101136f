#pragma once
// The profile's cookies. The web view's concern (CookieCommands) sends the
// work to the browser's cookie store one request at a time, in the order the
// host asked, so a request sees every change asked before it; the host's
// face of it is the cookie manager, which checks its input first and
// answers bad input with E_INVALIDARG, never sending it. Cookies are the
// profile's, shared by every view of the environment; the browser keeps the
// persistent ones in the user-data folder, so the next environment on the
// same folder has them.
//
// Adding and deleting have no completion: what the browser refuses after
// the checks (it has the last word on a cookie's rules) is left unstored
// and reported nowhere. A cookie request's failure reaches its completion
// handler with the failure and no list, never as an empty success.

#include <deque>
#include <functional>
#include <string>

#include "engine/loader/cookie.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_session.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class WebView;

class CookieCommands {
 public:
  explicit CookieCommands(PageSession& session) : session_(session) {}
  CookieCommands(const CookieCommands&) = delete;
  CookieCommands& operator=(const CookieCommands&) = delete;
  ~CookieCommands() { lifetime_.End(); }

  // Every cookie when `uri` is empty.
  void Get(std::string uri, ComPtr<ICoreWebView2GetCookiesCompletedHandler> handler);
  void Set(const CookieValues& values);
  // Exact domain and path; an empty one matches any.
  void Delete(std::string name, std::string domain, std::string path);
  // The cookies of that name a request to `uri` would carry.
  void DeleteFor(std::string name, std::string uri);
  void DeleteAll();

 private:
  using Done = std::function<void()>;
  // Sends its commands and calls `done` once the last one was answered.
  using Step = std::function<void(Done done)>;
  void Queue(Step step);
  void Next();

  PageSession& session_;
  std::deque<Step> steps_;
  bool running_ = false;
  Lifetime lifetime_;
};

class CookieManager final : public runtime::ComObject<ICoreWebView2CookieManager> {
 public:
  explicit CookieManager(ComPtr<WebView> view) : view_(std::move(view)) {}

  HRESULT GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) override;
  HRESULT CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                       ICoreWebView2Cookie** cookie) override;
  HRESULT CopyCookie(ICoreWebView2Cookie* cookieParam, ICoreWebView2Cookie** cookie) override;
  HRESULT AddOrUpdateCookie(ICoreWebView2Cookie* cookie) override;
  HRESULT DeleteCookie(ICoreWebView2Cookie* cookie) override;
  HRESULT DeleteCookies(LPCWSTR name, LPCWSTR uri) override;
  HRESULT DeleteCookiesWithDomainAndPath(LPCWSTR name, LPCWSTR domain, LPCWSTR path) override;
  HRESULT DeleteAllCookies() override;

 private:
  ComPtr<WebView> view_;
};

}  // namespace engine::loader
