#pragma once
// DevTools protocol events: a receiver per event name, and its arguments.

#include "engine/public/handlers.h"

struct ICoreWebView2DevToolsProtocolEventReceiver : IUnknown {
  static constexpr GUID IID = "{E50863F8-86CA-4C68-8466-3373D5AB1117}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT add_DevToolsProtocolEventReceived(
      ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT remove_DevToolsProtocolEventReceived(EventRegistrationToken token) = 0;
};

struct ICoreWebView2DevToolsProtocolEventReceivedEventArgs : IUnknown {
  static constexpr GUID IID = "{2CE75C18-1E87-4A24-AA5A-9768D6C6710F}"_guid;
  using Inherited = IUnknown;

  // The event's "params" object as JSON text.
  virtual HRESULT get_ParameterObjectAsJson(LPWSTR* parameterObjectAsJson) = 0;
};
