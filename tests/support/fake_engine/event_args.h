/*
 * Declares one argument class per event, plus the deferral two of them hand out. They inherit
 * their constructors and are built from the shared State alone, so each starts with the defaults
 * below and a test overrides only the fields its case needs. Build them on the thread that will
 * run the handler, since Run answers calls from another thread with kWrongThread. Fields are not
 * checked against each other, so a test must set a consistent combination itself.
 */
#pragma once
// Argument objects of every event the fake raises. Their values are public
// fields: the test sets what the engine would report and reads back what the
// host's handler wrote with put_ (Cancel, Handled, State, ...).

#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

class NavigationStartingArgs final : public FakeObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_Cancel(BOOL* cancel) override;
  HRESULT put_Cancel(BOOL cancel) override;

  std::string uri;
  // Stays FALSE unless the handler, or the test, changes it.
  BOOL cancel = FALSE;
};

class NavigationCompletedArgs final : public FakeObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_IsSuccess(BOOL* isSuccess) override;
  HRESULT get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) override;

  BOOL isSuccess = TRUE;
  // Independent of isSuccess: to play a failed navigation, set both.
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
};

// Adds no getters or fields; the handler only learns that the event happened.
class ContentLoadingArgs final : public FakeObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  using FakeObject::FakeObject;
};

class DOMContentLoadedArgs final : public FakeObject<ICoreWebView2DOMContentLoadedEventArgs> {
 public:
  using FakeObject::FakeObject;
};

class NewWindowRequestedArgs final : public FakeObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_Handled(BOOL* handled) override;
  HRESULT put_Handled(BOOL handled) override;
  HRESULT get_IsUserInitiated(BOOL* isUserInitiated) override;
  HRESULT put_NewWindow(ICoreWebView2* newWindow) override;
  HRESULT get_NewWindow(ICoreWebView2** newWindow) override;

  std::string uri;
  BOOL handled = FALSE;
  // Set to FALSE to play a window opened by script without a user action.
  BOOL isUserInitiated = TRUE;
  // Written by put_NewWindow, which also sets handled when the window is not null. The reference
  // lasts as long as these arguments or until it is replaced.
  ComPtr<ICoreWebView2> newWindow;
};

// A deferral the host took: the test sees whether it was completed.
class Deferral final : public FakeObject<ICoreWebView2Deferral> {
 public:
  using FakeObject::FakeObject;
  HRESULT Complete() override;

  // Set by the first successful Complete. Nothing is resumed by it, so a test has to look at the
  // flag itself.
  bool completed = false;
};

// Lets the host answer at once through put_State or take deferrals and answer later; the test then
// reads permissionState and checks each deferral.
class PermissionRequestedArgs final : public FakeObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) override;
  HRESULT get_IsUserInitiated(BOOL* isUserInitiated) override;
  HRESULT get_State(COREWEBVIEW2_PERMISSION_STATE* value) override;
  HRESULT put_State(COREWEBVIEW2_PERMISSION_STATE value) override;
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override;

  // Every deferral taken, in order.
  std::vector<ComPtr<Deferral>> deferrals;
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  BOOL isUserInitiated = TRUE;
  // DEFAULT here can mean the host wrote nothing or chose DEFAULT; only the logged put_State call
  // tells them apart.
  COREWEBVIEW2_PERMISSION_STATE permissionState = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class ProcessFailedArgs final : public FakeObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* processFailedKind) override;

  // The default is the loss of the whole browser process; set another kind to play a renderer
  // failure.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
};

// The same class serves alerts, confirms and prompts: kind does not limit which getters or setters
// work.
class ScriptDialogOpeningArgs final : public FakeObject<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Uri(LPWSTR* uri) override;
  HRESULT get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override;
  HRESULT get_Message(LPWSTR* message) override;
  HRESULT Accept() override;
  HRESULT get_DefaultText(LPWSTR* defaultText) override;
  HRESULT get_ResultText(LPWSTR* resultText) override;
  HRESULT put_ResultText(LPCWSTR resultText) override;

  std::string uri;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  std::string message;
  std::string defaultText;
  // Not filled from defaultText: if the host accepts a prompt offering "abc" without calling
  // put_ResultText, this stays empty.
  std::string resultText;
  // Remains false when the handler returns without calling Accept, which is how a test sees a
  // dismissed dialog.
  bool accepted = false;
};

class SourceChangedArgs final : public FakeObject<ICoreWebView2SourceChangedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_IsNewDocument(BOOL* isNewDocument) override;

  // Set to FALSE to play a move within the same document, such as a fragment change.
  BOOL isNewDocument = TRUE;
};

class WebMessageReceivedArgs final : public FakeObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Source(LPWSTR* source) override;
  HRESULT get_WebMessageAsJson(LPWSTR* webMessageAsJson) override;
  HRESULT TryGetWebMessageAsString(LPWSTR* webMessageAsString) override;

  std::string source;
  // Must hold JSON text, not the bare message: a string message needs its own quotes, or
  // TryGetWebMessageAsString refuses it.
  std::string json;
};

class WebResourceRequestedArgs final : public FakeObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  // Set by the test before the handler runs; left null, get_Request succeeds and yields a null
  // pointer.
  ComPtr<ICoreWebView2WebResourceRequest> request;
  // Null means the host supplied no response.
  ComPtr<ICoreWebView2WebResourceResponse> response;
  ComPtr<Deferral> deferral;  // the one handed out, if any
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};

class AcceleratorKeyPressedArgs final : public FakeObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind) override;
  HRESULT get_VirtualKey(UINT* virtualKey) override;
  HRESULT get_Handled(BOOL* handled) override;
  HRESULT put_Handled(BOOL handled) override;

  // A key press by default; set another kind for key-up or system key events.
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtualKey = 0;
  BOOL handled = FALSE;
};

class DevToolsProtocolEventArgs final : public FakeObject<ICoreWebView2DevToolsProtocolEventReceivedEventArgs> {
 public:
  using FakeObject::FakeObject;
  HRESULT get_ParameterObjectAsJson(LPWSTR* parameterObjectAsJson) override;

  // Starts as an object with no members, so a handler that parses it gets valid JSON even when the
  // test sets nothing.
  std::string json = "{}";
};

}  // namespace fake_engine
