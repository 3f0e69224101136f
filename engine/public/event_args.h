#pragma once
// Arguments of the web view's navigation and page events. A put_ writes the
// host's answer back; it takes effect when the event handler returns.

#include "engine/public/web_resource_request.h"

// Main-frame and frame navigation start.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID IID = "{B23FB207-D943-44A6-8177-B0D5E8B2AA93}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT get_Cancel(BOOL* cancel) = 0;
  virtual HRESULT put_Cancel(BOOL cancel) = 0;
};

// Main-frame and frame navigation end.
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr GUID IID = "{3A2ADD8E-0348-4301-9D58-4053EFCF71EA}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_IsSuccess(BOOL* isSuccess) = 0;
  virtual HRESULT get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
};

// The host reads nothing from it.
struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  static constexpr GUID IID = "{53A398A1-15BA-460D-A4AD-8A5545817609}"_guid;
  using Inherited = IUnknown;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID IID = "{55F4E653-D2D9-4742-B0C9-D3BFCF2BECCD}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  // Handled: the engine opens no window of its own.
  virtual HRESULT get_Handled(BOOL* handled) = 0;
  virtual HRESULT put_Handled(BOOL handled) = 0;
  virtual HRESULT get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // A view of the host's that takes the new page instead of a window of the
  // engine's; setting one also marks the request handled.
  virtual HRESULT put_NewWindow(ICoreWebView2* newWindow) = 0;
  virtual HRESULT get_NewWindow(ICoreWebView2** newWindow) = 0;
};

// Lets a handler answer after it has returned: the engine reads the
// arguments at Complete, or at the deferral's last release.
struct ICoreWebView2Deferral : IUnknown {
  static constexpr GUID IID = "{4F1C9E52-7A3B-4D08-9C6E-2B57D0A1E3F4}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Complete() = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr GUID IID = "{9959E835-B4A8-46C2-A421-D5C3F0811AF2}"_guid;
  using Inherited = IUnknown;

  // The address of the document asking.
  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) = 0;
  virtual HRESULT get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // Default: the engine decides (it denies without asking anybody).
  virtual HRESULT get_State(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
  virtual HRESULT put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  // The page waits for the answer until the deferral completes.
  virtual HRESULT GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID IID = "{A4846957-32C7-406E-8B84-E39FE0CAFDBD}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* processFailedKind) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
  static constexpr GUID IID = "{32BD1877-59BA-47BF-BF80-A0E78EB04FE9}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) = 0;
  virtual HRESULT get_Message(LPWSTR* message) = 0;
  // Answers the dialog with OK; without it the dialog is dismissed.
  virtual HRESULT Accept() = 0;
  virtual HRESULT get_DefaultText(LPWSTR* defaultText) = 0;
  // What an accepted prompt returns to the page.
  virtual HRESULT get_ResultText(LPWSTR* resultText) = 0;
  virtual HRESULT put_ResultText(LPCWSTR resultText) = 0;
};

struct ICoreWebView2SourceChangedEventArgs : IUnknown {
  static constexpr GUID IID = "{33ADC1DB-D290-4DB7-9761-11FD136951A2}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_IsNewDocument(BOOL* isNewDocument) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID IID = "{E4E8F2D5-2E18-480B-92C2-2F949AEF79A6}"_guid;
  using Inherited = IUnknown;

  // The address of the document that posted the message.
  virtual HRESULT get_Source(LPWSTR* source) = 0;
  virtual HRESULT get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
  // The message when it is a string; E_INVALIDARG when it is not.
  virtual HRESULT TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

// A request of the page's that matches one of the host's filters
// (AddWebResourceRequestedFilter). Left without a response, it goes on
// unchanged but for the headers the host set on it.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID IID = "{2A7922F0-A1A7-454D-ABCA-2E9D89BBBA95}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  // The page gets this instead of asking the network; only responses made by
  // the environment's CreateWebResourceResponse are taken (else E_INVALIDARG).
  virtual HRESULT get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // The request waits until the deferral completes (once).
  virtual HRESULT GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

// The host reads nothing from it.
struct ICoreWebView2DOMContentLoadedEventArgs : IUnknown {
  static constexpr GUID IID = "{96891FC6-8522-48E6-BE07-6574ADBA67EA}"_guid;
  using Inherited = IUnknown;
};
