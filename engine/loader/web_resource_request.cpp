/*
 * Turns the host's address, method, header text and stream into a request object, and hands the
 * same parts back through COM getters. MakeWebResourceRequest reads everything up front: header
 * lines go through ParseHeaderLines into HttpRequestHeaders::Set, the stream through ReadBody into
 * a string. Setting, looking up and merging headers all compare names by SameHeaderName, so they
 * agree on what counts as the same header. MergedHeaders combines the host's list with the
 * browser's for the protocol.
 */
#include "engine/loader/web_resource_request.h"

#include <algorithm>
#include <cctype>

#include "engine/loader/com_strings.h"
#include "engine/loader/plain_text.h"
#include "runtime/com/memory_stream.h"
#include "runtime/com/stream.h"

namespace engine::loader {

bool SameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower needs a value that fits an unsigned char; a plain char above 127 may be
           // negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

HRESULT ReadBody(IStream* stream, std::string* out) {
  char buffer[16384];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
    if (FAILED(hr)) return hr;
    // Checked before the append, so the chunk that goes over is not stored: exactly 33554432 bytes
    // pass, one more fails. Whatever out held on entry counts too.
    if (out->size() + read > kMaxBodySize) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    out->append(buffer, read);
    // A stream may return S_FALSE together with its last bytes, so the append comes first and the
    // end is tested after it.
    if (read == 0 || hr == S_FALSE) return S_OK;
  }
}

bool ParseHeaderLines(const std::string& text, const std::function<void(std::string, std::string)>& header) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For "A: 1\r\nB: 2" the first end is 5, the line loses its CR and the next start is 6. A text
    // that ends in a line break leaves start at its size, which ends the loop.
    start = end + 1;
    if (Trim(line).empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string name = Trim(line.substr(0, colon));
    if (name.empty()) return false;
    header(std::move(name), Trim(line.substr(colon + 1)));
  }
  return true;
}

HRESULT CopyHeaderOut(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  *value = nullptr;
  try {
    const std::string wanted = Utf8(name);
    for (const auto& [key, text] : headers) {
      if (SameHeaderName(key, wanted)) return CopyOut(text, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CopyBodyOut(const std::string& body, IStream** content) {
  if (!content) return E_POINTER;
  *content = nullptr;
  if (body.empty()) return S_OK;
  try {
    *content = runtime::CreateMemoryStream(body.data(), body.size()).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HttpRequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) { return CopyHeaderOut(headers_, name, value); }

HRESULT HttpRequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!name) return E_POINTER;
  try {
    std::string key = Trim(Utf8(name));
    if (key.empty()) return E_INVALIDARG;
    Set(std::move(key), Utf8(value));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void HttpRequestHeaders::Set(std::string name, std::string value) {
  for (auto& entry : headers_) {
    if (SameHeaderName(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  // Without a match the entry goes at the end. A replaced entry keeps its place and the spelling
  // of its first name.
  headers_.emplace_back(std::move(name), std::move(value));
}

bool HttpRequestHeaders::Parse(const std::string& text) {
  return ParseHeaderLines(text, [this](std::string name, std::string value) { Set(std::move(name), std::move(value)); });
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri) { return CopyOut(uri_, uri); }
HRESULT WebResourceRequest::get_Method(LPWSTR* method) { return CopyOut(method_, method); }

HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  // The caller gets the request's own header object, not a copy, so a later SetHeader on it shows
  // in headers().
  if (!headers) return E_POINTER;
  *headers = headers_.Get();
  (*headers)->AddRef();
  return S_OK;
}

HRESULT WebResourceRequest::get_Content(IStream** content) { return CopyBodyOut(body_, content); }

HRESULT MakeWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                               ICoreWebView2WebResourceRequest** request) {
  if (!request) return E_POINTER;
  *request = nullptr;
  try {
    std::string address = Utf8(uri);
    std::string verb = Trim(Utf8(method));
    if (address.empty() || verb.empty()) return E_INVALIDARG;
    ComPtr<HttpRequestHeaders> headerList(new HttpRequestHeaders());
    if (!headerList->Parse(Utf8(headers))) return E_INVALIDARG;
    std::string body;
    if (postData) {
      const HRESULT hr = ReadBody(postData, &body);
      if (FAILED(hr)) return hr;
    }
    ComPtr<WebResourceRequest> made(
        new WebResourceRequest(std::move(address), std::move(verb), std::move(body), std::move(headerList)));
    *request = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

nlohmann::json MergedHeaders(const nlohmann::json& browserHeaders, const HttpRequestHeaders::List& hostHeaders) {
  nlohmann::json merged = nlohmann::json::array();
  if (browserHeaders.is_object()) {
    for (const auto& [name, value] : browserHeaders.items()) {
      // With Accept and User-Agent from the browser and "accept" from the host, the browser's
      // Accept is skipped: the result is User-Agent, then the host's "accept".
      const bool replaced = std::any_of(hostHeaders.begin(), hostHeaders.end(),
                                        [&](const auto& host) { return SameHeaderName(host.first, name); });
      if (!replaced && value.is_string()) merged.push_back({{"name", name}, {"value", value}});
    }
  }
  for (const auto& [name, value] : hostHeaders) merged.push_back({{"name", name}, {"value", value}});
  return merged;
}

}  // namespace engine::loader
