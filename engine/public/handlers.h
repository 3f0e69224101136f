/*
 * Declares the callbacks through which the engine answers the host. The host implements an
 * interface, passes the object to a call or an add_ method, and the engine calls Invoke on it.
 * Other interfaces appear here as pointers, so declarations without a body are enough; the headers
 * that define them include this one, and including them back would make a cycle. By COM's rules a
 * pointer passed to Invoke is borrowed, so a handler that keeps an object past its return must add
 * a reference.
 */
#pragma once
// The callback interfaces the host passes to the engine: one small interface per
// completion or event, each with a single Invoke. A completion handler is
// invoked once with the call's result code and result; an event handler at
// every occurrence with the sender and the event's arguments, until removed.
// Events that carry no arguments pass a null `args`.

#include "engine/public/types.h"

// Completions.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // The IID is how QueryInterface tells this interface from others, including those whose Invoke
  // has the same shape, so host and engine must agree on it.
  static constexpr GUID IID = "{E75CCA99-248A-4F26-9587-D8558F3D120F}"_guid;
  using Inherited = IUnknown;

  // Test errorCode before touching the environment; a failed creation has none to offer.
  virtual HRESULT Invoke(HRESULT errorCode, ICoreWebView2Environment* webViewEnvironment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID IID = "{C51D499E-54BD-49FF-94E3-E809D2967F99}"_guid;
  using Inherited = IUnknown;

  // Arrives from the message loop of the thread that asked for the controller, so a thread that
  // blocks without running its loop waits for this forever.
  virtual HRESULT Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};

// Being JSON, a string result keeps its quotes: a script whose value is the text ok arrives as
// four characters, not two.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID IID = "{3E6B184B-CDEB-4BB9-A353-C1E776EF2297}"_guid;
  using Inherited = IUnknown;

  // The script's value as JSON text, borrowed for the call.
  virtual HRESULT Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

struct ICoreWebView2CapturePreviewCompletedHandler : IUnknown {
  static constexpr GUID IID = "{F8060ECC-2A8D-4A81-BC44-D59CA56CF527}"_guid;
  using Inherited = IUnknown;

  // The image went into the stream given to CapturePreview.
  virtual HRESULT Invoke(HRESULT errorCode) = 0;
};

struct ICoreWebView2GetCookiesCompletedHandler : IUnknown {
  static constexpr GUID IID = "{DFFC852E-4C6C-4147-9253-56AE4EE0B9A4}"_guid;
  using Inherited = IUnknown;

  // The uri given to GetCookies is not passed back, so a host asking about several addresses needs
  // a handler object for each to tell the answers apart.
  virtual HRESULT Invoke(HRESULT errorCode, ICoreWebView2CookieList* cookieList) = 0;
};

struct ICoreWebView2PrintCompletedHandler : IUnknown {
  static constexpr GUID IID = "{8842C1BD-C2FD-4CD3-A79C-817617149978}"_guid;
  using Inherited = IUnknown;

  // Two results to check: errorCode covers the call itself, printStatus how the printing ended.
  virtual HRESULT Invoke(HRESULT errorCode, COREWEBVIEW2_PRINT_STATUS printStatus) = 0;
};

struct ICoreWebView2PrintToPdfCompletedHandler : IUnknown {
  static constexpr GUID IID = "{D168C618-3F58-4720-9036-D7EFB7B3257A}"_guid;
  using Inherited = IUnknown;

  // As with printing, a good errorCode alone does not mean that the file was written; isSuccessful
  // says so.
  virtual HRESULT Invoke(HRESULT errorCode, BOOL isSuccessful) = 0;
};

struct ICoreWebView2PrintToPdfStreamCompletedHandler : IUnknown {
  static constexpr GUID IID = "{78544E15-8242-425A-BDAA-ADE1572EB29A}"_guid;
  using Inherited = IUnknown;

  // The document, positioned at 0; null when the call failed.
  virtual HRESULT Invoke(HRESULT errorCode, IStream* pdfStream) = 0;
};

// Look at errorCode before parsing, because a result and an error object arrive through the same
// text parameter.
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler : IUnknown {
  static constexpr GUID IID = "{28184FFF-FBA3-46AF-9749-817F4D61ED40}"_guid;
  using Inherited = IUnknown;

  // The method's result, or the protocol's error object, as JSON text.
  virtual HRESULT Invoke(HRESULT errorCode, LPCWSTR returnObjectAsJson) = 0;
};

// Events of the controller.

struct ICoreWebView2AcceleratorKeyPressedEventHandler : IUnknown {
  static constexpr GUID IID = "{558469E9-53FF-43E9-B408-3991C5731411}"_guid;
  using Inherited = IUnknown;

  // The arguments offer no deferral, so put_Handled must be called before this returns.
  virtual HRESULT Invoke(ICoreWebView2Controller* sender,
                         ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
};

// GotFocus and LostFocus.
struct ICoreWebView2FocusChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{A802B1B6-58DE-4EF6-9468-6ECF4FC20A24}"_guid;
  using Inherited = IUnknown;

  // Neither parameter says whether focus came or went, so a host that needs to know registers
  // separate handler objects for the two events.
  virtual HRESULT Invoke(ICoreWebView2Controller* sender, IUnknown* args) = 0;
};

struct ICoreWebView2ZoomFactorChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{CCE79626-A888-43E3-86CF-A8C3A7A821C3}"_guid;
  using Inherited = IUnknown;

  // The new factor is read from the sender with get_ZoomFactor. A change put by the host raises
  // this too, so a handler that sets the factor itself must expect to be called again.
  virtual HRESULT Invoke(ICoreWebView2Controller* sender, IUnknown* args) = 0;
};

// Events of the web view.

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID IID = "{162704E5-D24B-42DA-8C80-6BB8E140962D}"_guid;
  using Inherited = IUnknown;

  // The navigation can be stopped with put_Cancel, which the engine reads once this returns.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr GUID IID = "{FBD0822A-3D4D-4584-A588-A1AB5F2636C6}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  static constexpr GUID IID = "{B3F266D6-65D7-4796-89B6-4B593188130A}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{FA4ACC93-EC34-48EA-A811-41A9EC4861F7}"_guid;
  using Inherited = IUnknown;

  // The arguments do not say whether the page entered or left full screen; the state is asked of
  // the sender.
  virtual HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{69C0122D-00D5-4BC9-9BDE-839098617698}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// A frame's navigation carries the same arguments as the main frame's.
struct ICoreWebView2FrameNavigationStartingEventHandler : IUnknown {
  static constexpr GUID IID = "{109F6044-D847-40E2-BD9B-AEC6B2CD0D1F}"_guid;
  using Inherited = IUnknown;

  // The signature equals that of the main-frame handler, so a class deriving from both would
  // override the two with one body and could not tell them apart.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2FrameNavigationCompletedEventHandler : IUnknown {
  static constexpr GUID IID = "{B0CA92B5-1B77-439B-8B6F-B108EFEDD6F3}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2HistoryChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{7F3F2A7B-3E86-4BDC-AA4F-94B37909269B}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID IID = "{2E42E4BF-5A52-478B-80F2-AA40D6D45058}"_guid;
  using Inherited = IUnknown;

  // These arguments have no deferral, so a view meant for put_NewWindow must be ready before this
  // returns.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr GUID IID = "{F727095F-22B0-43CF-B313-2672D149FE0A}"_guid;
  using Inherited = IUnknown;

  // Leaving the state at its default ends in a denial. A host that has to ask the person first
  // takes a deferral here and completes it later.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID IID = "{CEF109C9-12C9-40CA-82DF-5790A84E7E00}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown {
  static constexpr GUID IID = "{112E5514-48DC-469E-B4C9-5D08F0364C5B}"_guid;
  using Inherited = IUnknown;

  // Returning without Accept dismisses the dialog, so a confirm gives the page false and a prompt
  // gives it null. For a prompt, put_ResultText also has to come before the return.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ScriptDialogOpeningEventArgs* args) = 0;
};

struct ICoreWebView2SourceChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{1201ECC3-CAEA-442E-AC23-D6220BF7BBA7}"_guid;
  using Inherited = IUnknown;

  // A move within the same document, such as to a fragment, raises this with IsNewDocument false.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID IID = "{44C303DF-07DF-470B-AC89-363319852C0D}"_guid;
  using Inherited = IUnknown;

  // A posted number 42 makes TryGetWebMessageAsString fail but still reads as 42 through
  // get_WebMessageAsJson, so a host expecting mixed types reads the JSON.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID IID = "{702EB326-02D8-4ACC-BF78-9EE0A183E102}"_guid;
  using Inherited = IUnknown;

  // The matching request is held while this runs; a slow answer belongs behind a deferral.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  static constexpr GUID IID = "{D3E3771C-29BE-4E49-B989-930D2BCA7B7E}"_guid;
  using Inherited = IUnknown;

  // WindowClose raises this with an EmptyArgs object, so args is not null here but has nothing to
  // read.
  virtual HRESULT Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2DOMContentLoadedEventHandler : IUnknown {
  static constexpr GUID IID = "{37768FC3-40AF-47FE-953E-9E6FDCEC5660}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2DOMContentLoadedEventArgs* args) = 0;
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
  static constexpr GUID IID = "{19F360C3-2BE9-48BA-B926-E0F05EBEBF48}"_guid;
  using Inherited = IUnknown;

  // The path and the handled flag are set during this call. To follow the download afterwards,
  // keep a reference to its operation and subscribe to its events.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

struct ICoreWebView2ContextMenuRequestedEventHandler : IUnknown {
  static constexpr GUID IID = "{CE5D35D7-C08F-41E4-B06E-03E2ECA9D476}"_guid;
  using Inherited = IUnknown;

  // Changes to the item collection must be made before this returns, as the arguments have no
  // deferral.
  virtual HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2ContextMenuRequestedEventArgs* args) = 0;
};

struct ICoreWebView2DevToolsProtocolEventReceivedEventHandler : IUnknown {
  static constexpr GUID IID = "{B730E980-B79C-4494-B660-3F2B5989D897}"_guid;
  using Inherited = IUnknown;

  // The sender is the web view rather than the receiver, and the arguments hold no event name, so
  // a handler shared between receivers cannot tell which event came.
  virtual HRESULT Invoke(ICoreWebView2* sender,
                         ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) = 0;
};

// Events of a download operation.

struct ICoreWebView2StateChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{4550E27D-9C42-4E1F-95FB-34A769FFD587}"_guid;
  using Inherited = IUnknown;

  // Read get_State from the sender, and get_InterruptReason as well when the download was
  // interrupted.
  virtual HRESULT Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};

struct ICoreWebView2EstimatedEndTimeChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{9B4A8949-B0A3-426E-B65D-99E037B1A544}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};

struct ICoreWebView2BytesReceivedChangedEventHandler : IUnknown {
  static constexpr GUID IID = "{BDD29E9B-7FB5-41EA-8903-6CB5EE09380B}"_guid;
  using Inherited = IUnknown;

  // The count comes from the sender's get_BytesReceived.
  virtual HRESULT Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};

// Event of a context menu item the host inserted.

struct ICoreWebView2CustomItemSelectedEventHandler : IUnknown {
  static constexpr GUID IID = "{E5353C71-4680-4302-8F72-13DA908BA40B}"_guid;
  using Inherited = IUnknown;

  // Custom items have an empty name, so a handler shared by several tells them apart by the
  // sender's get_CommandId.
  virtual HRESULT Invoke(ICoreWebView2ContextMenuItem* sender, IUnknown* args) = 0;
};
