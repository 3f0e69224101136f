#include "engine/loader/cookie_manager.h"

#include <utility>
#include <vector>

#include "engine/loader/com_strings.h"
#include "engine/loader/host_handlers.h"
#include "engine/loader/web_view.h"

namespace engine::loader {

namespace {

using Json = nlohmann::json;
using Response = engine::devtools::CommandResponse;

// Every cookie of the profile; Network.getCookies only gives a page's.
constexpr const char* kAllCookies = "Storage.getCookies";

template <class Call>
HRESULT Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// --- the requests, in order ------------------------------------------------------

void CookieCommands::Queue(Step step) {
  steps_.push_back(std::move(step));
  if (!running_) Next();
}

void CookieCommands::Next() {
  if (steps_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(lifetime_.Guard([this] { Next(); }));
}

void CookieCommands::Get(std::string uri, ComPtr<ICoreWebView2GetCookiesCompletedHandler> handler) {
  Queue([this, uri = std::move(uri), handler = std::move(handler)](Done done) {
    const bool all = uri.empty();
    session_.Send(all ? kAllCookies : "Network.getCookies", all ? Json::object() : Json{{"urls", {uri}}},
                  [handler, done](const Response& response) {
                    ComPtr<CookieList> list;
                    HRESULT result = FailureOf(response);
                    if (response.ok()) {
                      try {
                        std::vector<ComPtr<Cookie>> cookies;
                        const Json found = response.result.value("cookies", Json::array());
                        for (const Json& cookie : found) {
                          if (cookie.is_object()) cookies.emplace_back(new Cookie(CookieFromProtocol(cookie)));
                        }
                        list = ComPtr<CookieList>(new CookieList(std::move(cookies)));
                        result = S_OK;
                      } catch (...) {
                        result = E_OUTOFMEMORY;
                      }
                    }
                    InvokeHandler(handler, result, static_cast<ICoreWebView2CookieList*>(list.Get()));
                    done();
                  });
  });
}

void CookieCommands::Set(const CookieValues& values) {
  Queue([this, params = CookieToProtocol(values)](Done done) {
    session_.Send("Network.setCookie", params, [done](const Response&) { done(); });
  });
}

void CookieCommands::Delete(std::string name, std::string domain, std::string path) {
  Queue([this, name = std::move(name), domain = std::move(domain), path = std::move(path)](Done done) {
    if (!domain.empty()) {
      Json params = {{"name", name}, {"domain", domain}};
      if (!path.empty()) params["path"] = path;
      session_.Send("Network.deleteCookies", std::move(params), [done](const Response&) { done(); });
      return;
    }
    // The browser deletes by one domain only: every domain the name has
    // is looked up first.
    session_.Send(kAllCookies, Json::object(), lifetime_.Guard([this, name, path, done](const Response& response) {
      std::vector<Json> deletions;
      for (const Json& cookie : response.result.value("cookies", Json::array())) {
        if (!cookie.is_object()) continue;
        const CookieValues found = CookieFromProtocol(cookie);
        if (found.name != name || (!path.empty() && found.path != path)) continue;
        deletions.push_back({{"name", name}, {"domain", found.domain}, {"path", found.path}});
      }
      if (deletions.empty()) {
        done();
        return;
      }
      // Answered in order: the last answer ends the step.
      for (std::size_t i = 0; i < deletions.size(); ++i) {
        const bool last = i + 1 == deletions.size();
        session_.Send("Network.deleteCookies", std::move(deletions[i]), [done, last](const Response&) {
          if (last) done();
        });
      }
    }));
  });
}

void CookieCommands::DeleteFor(std::string name, std::string uri) {
  Queue([this, params = Json{{"name", std::move(name)}, {"url", std::move(uri)}}](Done done) {
    session_.Send("Network.deleteCookies", params, [done](const Response&) { done(); });
  });
}

void CookieCommands::DeleteAll() {
  Queue([this](Done done) {
    session_.Send("Network.clearBrowserCookies", Json::object(), [done](const Response&) { done(); });
  });
}

// --- the host's face -------------------------------------------------------------

HRESULT CookieManager::GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) {
  if (!uri) return E_INVALIDARG;
  if (!handler) return E_POINTER;
  return Guarded([&] {
    std::string address = Utf8(uri);
    if (!address.empty() && !IsCookieAddress(address)) return E_INVALIDARG;
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().Get(std::move(address), ComPtr<ICoreWebView2GetCookiesCompletedHandler>(handler));
    return S_OK;
  });
}

HRESULT CookieManager::CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                                    ICoreWebView2Cookie** cookie) {
  if (!cookie) return E_POINTER;
  *cookie = nullptr;
  if (!name || !value || !domain || !path) return E_INVALIDARG;
  return Guarded([&] {
    CookieValues values;
    values.name = Utf8(name);
    values.value = Utf8(value);
    values.domain = Utf8(domain);
    if (*path) values.path = Utf8(path);
    if (!IsCookie(values)) return E_INVALIDARG;
    *cookie = ComPtr<ICoreWebView2Cookie>(new Cookie(std::move(values))).Detach();
    return S_OK;
  });
}

HRESULT CookieManager::CopyCookie(ICoreWebView2Cookie* cookieParam, ICoreWebView2Cookie** cookie) {
  if (!cookie) return E_POINTER;
  *cookie = nullptr;
  if (!cookieParam) return E_INVALIDARG;
  return Guarded([&] {
    std::optional<CookieValues> values = ReadCookie(cookieParam);
    if (!values || !IsCookie(*values)) return E_INVALIDARG;
    *cookie = ComPtr<ICoreWebView2Cookie>(new Cookie(std::move(*values))).Detach();
    return S_OK;
  });
}

HRESULT CookieManager::AddOrUpdateCookie(ICoreWebView2Cookie* cookie) {
  if (!cookie) return E_INVALIDARG;
  return Guarded([&] {
    const std::optional<CookieValues> values = ReadCookie(cookie);
    if (!values || !IsCookie(*values)) return E_INVALIDARG;
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().Set(*values);
    return S_OK;
  });
}

HRESULT CookieManager::DeleteCookie(ICoreWebView2Cookie* cookie) {
  if (!cookie) return E_INVALIDARG;
  return Guarded([&] {
    const std::optional<CookieValues> values = ReadCookie(cookie);
    if (!values || !IsCookieName(values->name) || !IsCookieDomain(values->domain) || !IsCookiePath(values->path)) {
      return E_INVALIDARG;
    }
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().Delete(values->name, values->domain, values->path);
    return S_OK;
  });
}

HRESULT CookieManager::DeleteCookies(LPCWSTR name, LPCWSTR uri) {
  if (!name || !uri) return E_INVALIDARG;
  return Guarded([&] {
    std::string text = Utf8(name), address = Utf8(uri);
    if (!IsCookieName(text) || !IsCookieAddress(address)) return E_INVALIDARG;
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().DeleteFor(std::move(text), std::move(address));
    return S_OK;
  });
}

HRESULT CookieManager::DeleteCookiesWithDomainAndPath(LPCWSTR name, LPCWSTR domain, LPCWSTR path) {
  if (!name) return E_INVALIDARG;
  return Guarded([&] {
    std::string text = Utf8(name), host = Utf8(domain), where = Utf8(path);
    if (!IsCookieName(text) || (!host.empty() && !IsCookieDomain(host)) || (!where.empty() && !IsCookiePath(where))) {
      return E_INVALIDARG;
    }
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().Delete(std::move(text), std::move(host), std::move(where));
    return S_OK;
  });
}

HRESULT CookieManager::DeleteAllCookies() {
  return Guarded([&] {
    if (HRESULT hr = view_->Usability(); FAILED(hr)) return hr;
    view_->cookies().DeleteAll();
    return S_OK;
  });
}

}  // namespace engine::loader
