#pragma once
// A web resource request: one the host builds to navigate with (address,
// method, headers and an optional body, all applied to the document request
// when it leaves), or one of the page's that the host's filters raise
// WebResourceRequested for.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

// The largest body the engine takes from a host's stream: it travels whole,
// as base64, in one protocol message.
inline constexpr std::size_t kMaxBodySize = 32 * 1024 * 1024;

// Reads the stream from its current position to its end;
// ERROR_FILE_TOO_LARGE beyond kMaxBodySize.
HRESULT ReadBody(IStream* stream, std::string* out);
// HTTP's names compare without regard to ASCII case.
bool SameHeaderName(std::string_view a, std::string_view b);
// Headers in the order given, names as written.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
// The value of the first header called `name`; ERROR_NOT_FOUND when none is.
HRESULT CopyHeaderOut(const HeaderList& headers, LPCWSTR name, LPWSTR* value);
// A stream of `body`; null for an empty body.
HRESULT CopyBodyOut(const std::string& body, IStream** content);
// "Name: value" lines separated by CR LF (a bare LF is accepted too), each
// handed to `header` trimmed; false when a line has no name.
bool ParseHeaderLines(const std::string& text, const std::function<void(std::string, std::string)>& header);

class HttpRequestHeaders final : public runtime::ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  using List = HeaderList;

  HRESULT GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT SetHeader(LPCWSTR name, LPCWSTR value) override;

  const List& list() const { return headers_; }
  // "Name: value" lines separated by CR LF (a bare LF is accepted too);
  // false when a line has no name.
  bool Parse(const std::string& text);
  // Replaces any header of the same name.
  void Set(std::string name, std::string value);

 private:
  List headers_;
};

class WebResourceRequest final : public runtime::ComObject<ICoreWebView2WebResourceRequest> {
 public:
  WebResourceRequest(std::string uri, std::string method, std::string body, ComPtr<HttpRequestHeaders> headers)
      : uri_(std::move(uri)), method_(std::move(method)), body_(std::move(body)), headers_(std::move(headers)) {}

  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_Method(LPWSTR* method) override;
  HRESULT get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;
  HRESULT get_Content(IStream** content) override;

  const std::string& uri() const { return uri_; }
  const std::string& method() const { return method_; }
  const std::string& body() const { return body_; }
  const HttpRequestHeaders::List& headers() const { return headers_->list(); }

 private:
  std::string uri_;
  std::string method_;
  std::string body_;
  ComPtr<HttpRequestHeaders> headers_;
};

// Builds a request from the environment's arguments; E_INVALIDARG for an
// empty address or method or a header line without a name.
HRESULT MakeWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                               ICoreWebView2WebResourceRequest** request);

// The headers a document request leaves with: the browser's own, each
// replaced by the host's header of the same name, then the host's others;
// as the protocol's list of {name, value}.
nlohmann::json MergedHeaders(const nlohmann::json& browserHeaders, const HttpRequestHeaders::List& hostHeaders);

}  // namespace engine::loader
