/*
 * Holds a request's address, method, headers and content and hands them out through the COM
 * getters. Headers live in a vector of name and value pairs; Find and Set do the matching, and
 * GetHeader, SetHeader and ParseHeaders go through them, so a name differing only in case reaches
 * the same entry.
 */
#include "tests/support/fake_engine/web_resource_request.h"

#include <algorithm>

namespace fake_engine {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Strips spaces and tabs only; the result is a view into the caller's text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::string* HttpRequestHeaders::Find(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The pointer leads into the vector and holds only until headers changes.
    if (SameName(key, name)) return &value;
  }
  return nullptr;
}

void HttpRequestHeaders::Set(std::string name, std::string value) {
  for (auto& entry : headers) {
    if (SameName(entry.first, name)) {
      // The first spelling of the name and its position stay: setting "accept" after "Accept"
      // changes only the value.
      entry.second = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

HRESULT HttpRequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return Run("ICoreWebView2HttpRequestHeaders::GetHeader", [&] {
    if (!name) return E_INVALIDARG;
    if (!value) return E_POINTER;
    const std::string* found = Find(runtime::ToUtf8(runtime::FromWStr(name)));
    if (!found) return kNotFound;
    return OutText(value, *found);
  }, name);
}

HRESULT HttpRequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  return Run("ICoreWebView2HttpRequestHeaders::SetHeader", [&] {
    // An empty value is accepted, an empty name is not.
    if (!name || !*name || !value) return E_INVALIDARG;
    Set(runtime::ToUtf8(runtime::FromWStr(name)), runtime::ToUtf8(runtime::FromWStr(value)));
    return S_OK;
  }, name, value);
}

// The base takes a copy of state, and headers, initialized after it, takes the pointer itself;
// moving it into the base would leave headers with null.
WebResourceRequest::WebResourceRequest(std::shared_ptr<State> state, std::string uriText, std::string methodText)
    : FakeObject(state), uri(std::move(uriText)), method(std::move(methodText)),
      headers(new HttpRequestHeaders(std::move(state))) {}

bool WebResourceRequest::ParseHeaders(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    // Lines before the bad one have already been set and stay.
    if (colon == std::string_view::npos) return false;
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty()) return false;
    // Split at the first colon: "Host: a:80" gives "Host" and "a:80". A repeated name overwrites
    // the earlier value.
    headers->Set(std::string(name), std::string(Trim(line.substr(colon + 1))));
  }
  return true;
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* value) {
  return Run("ICoreWebView2WebResourceRequest::get_Uri", [&] { return OutText(value, uri); });
}
HRESULT WebResourceRequest::get_Method(LPWSTR* value) {
  return Run("ICoreWebView2WebResourceRequest::get_Method", [&] { return OutText(value, method); });
}
HRESULT WebResourceRequest::get_Content(IStream** value) {
  return Run("ICoreWebView2WebResourceRequest::get_Content", [&] { return OutObject(value, content); });
}
HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** value) {
  return Run("ICoreWebView2WebResourceRequest::get_Headers",
             [&] { return OutObject(value, ComPtr<ICoreWebView2HttpRequestHeaders>(headers.Get())); });
}

}  // namespace fake_engine
