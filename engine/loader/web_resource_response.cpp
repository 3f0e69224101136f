/*
 * Holds the answer a host gives to a request: status, reason phrase, headers and body, each
 * checked on its way in. MakeWebResourceResponse builds one in a single step and the setters
 * change it later, under the same status and phrase checks. Bodies are read out of the host's
 * stream at once and kept as bytes, from which get_Content makes a stream on request.
 * ProtocolHeaders gives the header list in the form the protocol takes when the response is sent.
 */
#include "engine/loader/web_resource_response.h"

#include "engine/loader/com_strings.h"
#include "engine/loader/web_resource_request.h"

namespace engine::loader {

namespace {

// Both ends are included: 100 and 599 pass, 99 and 600 do not.
bool ValidStatus(int status) { return status >= 100 && status <= 599; }

// A reason phrase is one line of text: a line break would end the status line.
bool ValidPhrase(const std::string& phrase) { return phrase.find_first_of("\r\n") == std::string::npos; }

}  // namespace

// A colon in the name would move the split between name and value, and a line break in either
// would start another header, so "X:Y" is refused as a name while "a:b" is fine as a value. Unlike
// the request's SetHeader, the name is not trimmed.
HRESULT HttpResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name) return E_POINTER;
  try {
    std::string key = Utf8(name);
    std::string text = Utf8(value);
    if (key.empty() || key.find_first_of(":\r\n") != std::string::npos || text.find_first_of("\r\n") != std::string::npos) {
      return E_INVALIDARG;
    }
    Append(std::move(key), std::move(text));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// `contains` is written only once the name has been converted, so it keeps its old value when
// E_OUTOFMEMORY is returned.
HRESULT HttpResponseHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (!name || !contains) return E_POINTER;
  try {
    const std::string wanted = Utf8(name);
    *contains = FALSE;
    for (const auto& entry : headers_) {
      if (SameHeaderName(entry.first, wanted)) *contains = TRUE;
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT HttpResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) { return CopyHeaderOut(headers_, name, value); }

HRESULT WebResourceResponse::get_Content(IStream** content) { return CopyBodyOut(body_, content); }

// Reads into a local string first, so a stream that fails or is too large leaves the previous body
// in place. A null stream empties the body, after which get_Content gives null.
HRESULT WebResourceResponse::put_Content(IStream* content) {
  try {
    std::string body;
    if (content) {
      const HRESULT hr = ReadBody(content, &body);
      if (FAILED(hr)) return hr;
    }
    body_ = std::move(body);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WebResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = headers_.Get();
  (*headers)->AddRef();
  return S_OK;
}

HRESULT WebResourceResponse::get_StatusCode(int* statusCode) {
  if (!statusCode) return E_POINTER;
  *statusCode = status_;
  return S_OK;
}

HRESULT WebResourceResponse::put_StatusCode(int statusCode) {
  if (!ValidStatus(statusCode)) return E_INVALIDARG;
  status_ = statusCode;
  return S_OK;
}

HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reasonPhrase) { return CopyOut(reasonPhrase_, reasonPhrase); }

// The phrase is checked before it is stored, so a refused one leaves the old phrase standing.
HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reasonPhrase) {
  try {
    std::string phrase = Utf8(reasonPhrase);
    if (!ValidPhrase(phrase)) return E_INVALIDARG;
    reasonPhrase_ = std::move(phrase);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// One entry for each stored header, in list order; a name stored twice is sent as two entries
// rather than joined.
nlohmann::json WebResourceResponse::ProtocolHeaders() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : headers_->list()) list.push_back({{"name", name}, {"value", value}});
  return list;
}

// `response` is nulled first, so each later failure leaves the caller with null. The stream is
// read last: a bad status, phrase or header line is refused before any of it is consumed.
HRESULT MakeWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = nullptr;
  try {
    std::string phrase = Utf8(reasonPhrase);
    if (!ValidStatus(statusCode) || !ValidPhrase(phrase)) return E_INVALIDARG;
    ComPtr<HttpResponseHeaders> headerList(new HttpResponseHeaders());
    // Headers parsed before a bad line are already in headerList, but that list is local and goes
    // away with the E_INVALIDARG return.
    const bool parsed = ParseHeaderLines(Utf8(headers), [&](std::string name, std::string value) {
      headerList->Append(std::move(name), std::move(value));
    });
    if (!parsed) return E_INVALIDARG;
    std::string body;
    if (content) {
      const HRESULT hr = ReadBody(content, &body);
      if (FAILED(hr)) return hr;
    }
    ComPtr<WebResourceResponse> made(
        new WebResourceResponse(statusCode, std::move(phrase), std::move(body), std::move(headerList)));
    *response = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace engine::loader
