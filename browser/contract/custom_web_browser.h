#pragma once
// The main back-end interface: everything the control forwards to its engine
// back end. The control holds the back end through this interface; it asks
// the same object for the optional interfaces at each use.
//
// Operations are declared in slot order. A back end without a running engine
// must accept every one of them: setters store or ignore, actions do nothing,
// queries return their empty value.

#include "browser/contract/forward.h"
#include "browser/contract/javascript_complete_event.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"
#include "vcl/classes/events.h"

struct IVuvCustomWebBrowser : IInterface {
  static constexpr GUID IID = "{8CE780C0-D22F-4063-993B-CFB0DD7D1351}"_guid;
  using Inherited = IInterface;

  virtual void SetFocus() = 0;
  virtual void RemoveFocus() = 0;
  virtual void SetUserAgent(const String& AValue) = 0;
  // Stores the address for Navigate(); does not navigate.
  virtual void SetURL(const String& AValue) = 0;
  virtual void SetExternalBrowser(bool AValue) = 0;
  virtual void SetEnableContextMenu(bool AValue) = 0;
  virtual void SetEnableShowDebugConsole(bool AValue) = 0;
  virtual void SetEnableAcceleratorKeys(bool AValue) = 0;
  virtual void SetCacheFolderName(const String& AValue) = 0;
  virtual void SetAutoClearCache(bool AValue) = 0;
  virtual void SetCacheFolder(const String& AValue) = 0;
  // Navigates only once the engine view exists; before that the address is
  // dropped, not stored.
  virtual void Navigate(const String& AURL) = 0;
  // Navigates to the address stored by SetURL.
  virtual void Navigate() = 0;
  virtual void LoadHTML(const String& AHTML) = 0;
  virtual void LoadFile(const String& AFile) = 0;
  virtual void GoForward() = 0;
  virtual void GoBack() = 0;
  virtual void Reload() = 0;
  virtual void CloseForm() = 0;
  virtual void StopLoading() = 0;
  virtual void AddBridge(const String& ABridgeName, TObject* ABridgeObject) = 0;
  virtual void RemoveBridge(const String& ABridgeName) = 0;
  virtual void UpdateBounds() = 0;
  // The picture comes back later through the control's DoCaptureScreenShot.
  virtual void CaptureScreenShot() = 0;
  virtual void UpdateVisible() = 0;
  virtual void UpdateEnabled() = 0;
  virtual void BeforeChangeParent() = 0;
  // Starts the engine asynchronously; success is reported once through the
  // control's DoInitialized. A call while a start is pending is ignored.
  virtual void Initialize() = 0;
  // Tears the engine down; the back end may be initialized again later.
  virtual void DeInitialize() = 0;
  virtual void ClearCache() = 0;
  virtual void ShowDebugConsole() = 0;
  virtual String GetUserAgent() = 0;
  virtual String GetURL() = 0;
  virtual bool GetExternalBrowser() = 0;
  virtual bool GetEnableContextMenu() = 0;
  virtual bool GetEnableShowDebugConsole() = 0;
  virtual bool GetEnableAcceleratorKeys() = 0;
  // Runs the script when the engine view exists, else does nothing. On
  // completion calls ACompleteEvent with the result, then ACallback; either
  // may be empty.
  virtual void ExecuteJavaScript(const String& AScript,
                                 const TVuvWebBrowserJavaScriptCompleteEvent& ACompleteEvent,
                                 const TNotifyEvent& ACallback) = 0;
  // Raw engine objects for callers that talk to the engine directly; null
  // before they exist.
  virtual void* NativeEnvironment() = 0;
  virtual void* NativeBrowser() = 0;
  virtual void GetWebBrowserInstance(ComPtr<IInterface>& AInstance) = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  // Slot kept for layout; nothing calls it and back ends answer false.
  virtual bool ReservedQuery() = 0;
  virtual bool IsFMXBrowser() = 0;
  virtual String GetCacheFolderName() = 0;
  virtual bool GetAutoClearCache() = 0;
  virtual String GetCacheFolder() = 0;
  // Slot kept for layout; nothing calls it and back ends do nothing.
  virtual void ReservedOperation() = 0;
};
