/*
 * Carries DevTools events and method results from the engine to the back end. An event's Invoke
 * fetches the JSON and passes it to the virtual Received, which leads either to the host's event
 * or to the console capture. A method's completion goes straight to the back end. In both cases
 * the name given at construction tells the back end what the JSON belongs to.
 */
#include "edge/sinks/devtools_sinks.h"

#include <utility>

#include "edge/win_web_browser.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"

TCoreWebView2DevToolsProtocolEventReceivedEventHandler::TCoreWebView2DevToolsProtocolEventReceivedEventHandler(
    TVuvWinWebBrowserLink ALink, String AEventName)
    : TCoreWebView2Sink(std::move(ALink)), FEventName(std::move(AEventName)) {}

HRESULT TCoreWebView2DevToolsProtocolEventReceivedEventHandler::Invoke(
    ICoreWebView2* sender, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
  const ComPtr<ICoreWebView2> keepSender(sender);
  const ComPtr<ICoreWebView2DevToolsProtocolEventReceivedEventArgs> keepArgs(args);
  // A handler may end the subscription and with it the engine's last reference; this one keeps the
  // object, and the FEventName handed on by reference, alive until Invoke returns.
  const ComPtr<ICoreWebView2DevToolsProtocolEventReceivedEventHandler> keep(this);
  return GuardedInvoke("a DevTools event", [&] {
    LPWSTR text = nullptr;
    // Missing arguments or a failing getter do not stop the event: it is still delivered, with
    // empty JSON, and the failure is returned to the engine.
    const HRESULT status = args ? args->get_ParameterObjectAsJson(&text) : E_POINTER;
    String json;
    // TakeCoTaskMemString takes over the text, so only the other branch frees it here.
    if (SUCCEEDED(status) && text) json = runtime::TakeCoTaskMemString(text);
    else if (text) CoTaskMemFree(text);
    if (TVuvWinWebBrowser* backEnd = FWebBrowser()) Received(backEnd, json);
    return status;
  });
}

void TCoreWebView2DevToolsProtocolEventReceivedEventHandler::Received(TVuvWinWebBrowser* AWebBrowser,
                                                                      const String& AJSON) {
  AWebBrowser->DevToolsEventReceived(FEventName, AJSON);
}

void TCoreWebView2DevToolsProtocolEventReceivedEventHandlerInternal::Received(TVuvWinWebBrowser* AWebBrowser,
                                                                              const String& AJSON) {
  AWebBrowser->HandleConsoleEvent(FEventName, AJSON);
}

TCoreWebView2CallDevToolsProtocolMethodCompletedHandler::TCoreWebView2CallDevToolsProtocolMethodCompletedHandler(
    TVuvWinWebBrowserLink ALink, String AMethodName)
    : TCoreWebView2Sink(std::move(ALink)), FMethodName(std::move(AMethodName)) {}

HRESULT TCoreWebView2CallDevToolsProtocolMethodCompletedHandler::Invoke(HRESULT errorCode,
                                                                        LPCWSTR returnObjectAsJson) {
  const ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> keep(this);
  const HRESULT guarded = GuardedInvoke("a DevTools method's completion", [&] {
    if (TVuvWinWebBrowser* backEnd = FWebBrowser()) {
      // The error code is not among what the back end receives; a null result arrives as an empty
      // string.
      backEnd->DevToolsMethodCompleted(FMethodName, returnObjectAsJson ? String(returnObjectAsJson) : String());
    }
    return S_OK;
  });
  // A failure in the handler wins: if it throws, the answer is E_FAIL even when errorCode is S_OK;
  // otherwise errorCode is returned as it came.
  return FAILED(guarded) ? guarded : errorCode;
}
