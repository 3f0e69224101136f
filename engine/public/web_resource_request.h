#pragma once
// A web resource request: the one a page makes (WebResourceRequested) or one the
// host builds to navigate with (CreateWebResourceRequest); and the response a
// host answers a page's request with (CreateWebResourceResponse).

#include "engine/public/types.h"

struct ICoreWebView2HttpRequestHeaders : IUnknown {
  static constexpr GUID IID = "{28BD1C0B-09A7-487F-91E6-8117F6C5B812}"_guid;
  using Inherited = IUnknown;

  // Fails when the request has no header of that name.
  virtual HRESULT GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  // Replaces any header of the same name.
  virtual HRESULT SetHeader(LPCWSTR name, LPCWSTR value) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID IID = "{B5BB7C44-AEC3-4DAF-9B5D-392A536CC7BB}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT get_Method(LPWSTR* method) = 0;
  virtual HRESULT get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
  // The request's body; null when it has none.
  virtual HRESULT get_Content(IStream** content) = 0;
};

struct ICoreWebView2HttpResponseHeaders : IUnknown {
  static constexpr GUID IID = "{621D52F3-ED36-4A5A-89BB-6C1D574B2B21}"_guid;
  using Inherited = IUnknown;

  // Adds a header, also beside others of the same name.
  virtual HRESULT AppendHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT Contains(LPCWSTR name, BOOL* contains) = 0;
  // The first header of that name; fails when there is none.
  virtual HRESULT GetHeader(LPCWSTR name, LPWSTR* value) = 0;
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID IID = "{0F8B8F0D-CAD4-42A9-BB72-CB5CEC20985E}"_guid;
  using Inherited = IUnknown;

  // The body; null when it has none. Bodies are taken whole when set: a
  // stream longer than the engine takes fails with ERROR_FILE_TOO_LARGE.
  virtual HRESULT get_Content(IStream** content) = 0;
  virtual HRESULT put_Content(IStream* content) = 0;
  virtual HRESULT get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  virtual HRESULT get_StatusCode(int* statusCode) = 0;
  // 100 to 599.
  virtual HRESULT put_StatusCode(int statusCode) = 0;
  virtual HRESULT get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
  virtual HRESULT put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;
};
