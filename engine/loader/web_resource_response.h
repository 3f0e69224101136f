#pragma once
// A response the host answers a page's request with (WebResourceRequested):
// status, reason, headers and a body, read whole from the host's stream
// when it is given, so an answer never waits on the host's stream.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loader/web_resource_request.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class HttpResponseHeaders final : public runtime::ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  using List = HeaderList;

  HRESULT AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT GetHeader(LPCWSTR name, LPWSTR* value) override;

  void Append(std::string name, std::string value) { headers_.emplace_back(std::move(name), std::move(value)); }
  const List& list() const { return headers_; }

 private:
  List headers_;
};

class WebResourceResponse final : public runtime::ComObject<ICoreWebView2WebResourceResponse> {
 public:
  WebResourceResponse(int status, std::string reasonPhrase, std::string body, ComPtr<HttpResponseHeaders> headers)
      : status_(status), reasonPhrase_(std::move(reasonPhrase)), body_(std::move(body)), headers_(std::move(headers)) {}

  HRESULT get_Content(IStream** content) override;
  HRESULT put_Content(IStream* content) override;
  HRESULT get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT get_StatusCode(int* statusCode) override;
  HRESULT put_StatusCode(int statusCode) override;
  HRESULT get_ReasonPhrase(LPWSTR* reasonPhrase) override;
  HRESULT put_ReasonPhrase(LPCWSTR reasonPhrase) override;

  int status() const { return status_; }
  const std::string& reasonPhrase() const { return reasonPhrase_; }
  const std::string& body() const { return body_; }
  // As the protocol's list of {name, value}.
  nlohmann::json ProtocolHeaders() const;

 private:
  int status_;
  std::string reasonPhrase_;
  std::string body_;
  ComPtr<HttpResponseHeaders> headers_;
};

// The environment's CreateWebResourceResponse.
HRESULT MakeWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                ICoreWebView2WebResourceResponse** response);

}  // namespace engine::loader
