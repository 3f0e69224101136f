#pragma once
// A web resource request and its header collection, as the environment builds
// one for NavigateWithWebResourceRequest or a test hands one to
// WebResourceRequested.

#include <utility>

#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

class HttpRequestHeaders final : public FakeObject<ICoreWebView2HttpRequestHeaders> {
 public:
  using FakeObject::FakeObject;
  HRESULT GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT SetHeader(LPCWSTR name, LPCWSTR value) override;

  // Names compare without regard to ASCII case, as HTTP's do.
  const std::string* Find(std::string_view name) const;
  void Set(std::string name, std::string value);

  std::vector<std::pair<std::string, std::string>> headers;
};

class WebResourceRequest final : public FakeObject<ICoreWebView2WebResourceRequest> {
 public:
  WebResourceRequest(std::shared_ptr<State> state, std::string uri, std::string method);
  HRESULT get_Uri(LPWSTR* value) override;
  HRESULT get_Method(LPWSTR* value) override;
  HRESULT get_Headers(ICoreWebView2HttpRequestHeaders** value) override;
  HRESULT get_Content(IStream** value) override;

  // "Name: value" lines separated by CR LF; false for a line without a colon
  // or with an empty name.
  bool ParseHeaders(std::string_view text);

  std::string uri;
  std::string method;
  ComPtr<HttpRequestHeaders> headers;
  ComPtr<IStream> content;
};

}  // namespace fake_engine
