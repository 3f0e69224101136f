#pragma once
// A web resource request: the one a page makes (WebResourceRequested) or one the
// host builds to navigate with (CreateWebResourceRequest).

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
};
