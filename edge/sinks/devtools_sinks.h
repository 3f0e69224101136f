#pragma once
// The back end's DevTools callbacks: events of a subscription (the host's,
// or the console capture's own) and the completion of a method call. Each
// hands the engine's JSON text on unchanged.

#include "edge/sinks/sink.h"
#include "runtime/text/ustring.h"

// An event the host subscribed to: raised as OnDevToolsSubscribedEvent.
class TCoreWebView2DevToolsProtocolEventReceivedEventHandler
    : public TCoreWebView2Sink<ICoreWebView2DevToolsProtocolEventReceivedEventHandler> {
 public:
  TCoreWebView2DevToolsProtocolEventReceivedEventHandler(TVuvWinWebBrowserLink ALink, String AEventName);
  // Answers the getter's status.
  HRESULT Invoke(ICoreWebView2* sender, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) override;

 protected:
  virtual void Received(TVuvWinWebBrowser* AWebBrowser, const String& AJSON);
  const String FEventName;
};

// An event of the console capture: becomes a log entry.
class TCoreWebView2DevToolsProtocolEventReceivedEventHandlerInternal final
    : public TCoreWebView2DevToolsProtocolEventReceivedEventHandler {
 public:
  using TCoreWebView2DevToolsProtocolEventReceivedEventHandler::TCoreWebView2DevToolsProtocolEventReceivedEventHandler;

 protected:
  void Received(TVuvWinWebBrowser* AWebBrowser, const String& AJSON) override;
};

// A method call's result: raised as OnDevToolsMethodCompleted, also for a
// failed call (its JSON says why). Answers the engine's own error code.
class TCoreWebView2CallDevToolsProtocolMethodCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> {
 public:
  TCoreWebView2CallDevToolsProtocolMethodCompletedHandler(TVuvWinWebBrowserLink ALink, String AMethodName);
  HRESULT Invoke(HRESULT errorCode, LPCWSTR returnObjectAsJson) override;

 private:
  const String FMethodName;
};
