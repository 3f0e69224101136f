#pragma once
// The engine environment (one browser process and its user-data folder), its
// creation options and its later versions. A later version is reached by
// querying the environment for that version's IID.

#include "engine/public/handlers.h"

struct ICoreWebView2EnvironmentOptions : IUnknown {
  static constexpr GUID IID = "{7FFB3BD8-345B-49F8-A90B-4BB35F340FD5}"_guid;
  using Inherited = IUnknown;

  // Switches for the browser process, separated by spaces.
  virtual HRESULT get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT get_Language(LPWSTR* value) = 0;
  virtual HRESULT put_Language(LPCWSTR value) = 0;
  virtual HRESULT get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID IID = "{E7699979-7DB4-492D-9E69-9D4BAB8D39D3}"_guid;
  using Inherited = IUnknown;

  // Creates a controller whose view is a child of parentWindow; the handler
  // gets it later, from the calling thread's message loop.
  virtual HRESULT CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  virtual HRESULT get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  // A response for WebResourceRequested. content may be null (no body) and is
  // read whole now; headers are "Name: value" lines separated by CR LF.
  // E_INVALIDARG for a status outside 100 to 599 or a header line without a
  // name; ERROR_FILE_TOO_LARGE for a body longer than the engine takes.
  virtual HRESULT CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                            LPCWSTR headers, ICoreWebView2WebResourceResponse** response) = 0;
};

struct ICoreWebView2Environment2 : ICoreWebView2Environment {
  static constexpr GUID IID = "{ACA2467A-2765-45E4-8CD7-97F97B02040C}"_guid;
  using Inherited = ICoreWebView2Environment;

  // A request for NavigateWithWebResourceRequest. postData may be null; headers
  // are "Name: value" lines separated by CR LF, empty for none.
  virtual HRESULT CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData,
                                           LPCWSTR headers,
                                           ICoreWebView2WebResourceRequest** request) = 0;
};

struct ICoreWebView2Environment6 : ICoreWebView2Environment2 {
  static constexpr GUID IID = "{1B3CF8F3-9A45-451A-91A2-F9A1201C1F4B}"_guid;
  using Inherited = ICoreWebView2Environment2;

  // A settings object holding the engine's defaults.
  virtual HRESULT CreatePrintSettings(ICoreWebView2PrintSettings** printSettings) = 0;
};

struct ICoreWebView2Environment7 : ICoreWebView2Environment6 {
  static constexpr GUID IID = "{EB2B9FB6-F202-481E-B500-70E293264D11}"_guid;
  using Inherited = ICoreWebView2Environment6;

  virtual HRESULT get_UserDataFolder(LPWSTR* value) = 0;
};

struct ICoreWebView2Environment9 : ICoreWebView2Environment7 {
  static constexpr GUID IID = "{09CB40D3-578C-443F-AA19-567BC55351DE}"_guid;
  using Inherited = ICoreWebView2Environment7;

  // A custom item for a context menu; iconStream may be null or empty.
  virtual HRESULT CreateContextMenuItem(LPCWSTR label, IStream* iconStream,
                                        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                        ICoreWebView2ContextMenuItem** item) = 0;
};
