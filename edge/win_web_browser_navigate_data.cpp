// Navigating with a request of the host's own: method, body and headers.

#include "edge/win_web_browser.h"
#include "vcl/classes/locale_charset.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/classes/stream_adapter.h"
#include "vcl/classes/strings.h"

void TVuvWinWebBrowser::NavigateWithData(const String& AURI, const String& AMethod, const String& ABody,
                                         TStrings* AHeaders) {
  // The text goes out in the locale's character set, as a Windows program
  // would send its ANSI code page.
  const std::string bytes = ToLocaleCharset(ABody);
  TMemoryStream* body = new TMemoryStream();
  try {
    body->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    body->SetPosition(0);
    NavigateWithData(AURI, AMethod, body, AHeaders);
  } catch (...) {
    body->Free();
    throw;
  }
  body->Free();
}

void TVuvWinWebBrowser::NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream,
                                         TStrings* AHeaders) {
  auto webView = FWebBrowserWebView2.As<ICoreWebView2_2>();
  auto environment = FWebBrowserEnvironment.As<ICoreWebView2Environment2>();
  if (!webView || !environment) return;
  FreeAndNil(FBodyStream);
  FBodyStream = new TMemoryStream();
  if (ABodyStream) {
    ABodyStream->SetPosition(0);
    FBodyStream->CopyFrom(ABodyStream, 0);
  }
  FBodyStream->SetPosition(0);
  // The adapter does not own the body: it stays until the next call or teardown.
  ComPtr<IStream> bodyStream(new TStreamAdapter(FBodyStream, soReference));
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(environment->CreateWebResourceRequest(AURI.c_str(), AMethod.c_str(), bodyStream.Get(), u"",
                                                   request.ReleaseAndGetAddressOf())) ||
      !request) {
    return;
  }
  if (AHeaders) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request->get_Headers(headers.ReleaseAndGetAddressOf())) && headers) {
      for (int i = 0; i < AHeaders->Count(); ++i) {
        // Name and value split at the first equals sign.
        const String line = (*AHeaders)[i];
        const auto equals = line.find(u'=');
        const String name = equals == String::npos ? line : line.substr(0, equals);
        const String value = equals == String::npos ? String() : line.substr(equals + 1);
        headers->SetHeader(name.c_str(), value.c_str());
      }
    }
  }
  webView->NavigateWithWebResourceRequest(request.Get());
}
