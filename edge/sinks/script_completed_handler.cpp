/*
 * Delivers a finished script's result and then runs the callback, reading the link anew before
 * each because the first call may destroy the back end.
 */
#include "edge/sinks/script_completed_handler.h"

#include <utility>

TCoreWebView2ExecuteScriptCompletedHandler::TCoreWebView2ExecuteScriptCompletedHandler(
    TVuvWinWebBrowserLink ALink, TVuvWebBrowserJavaScriptCompleteEvent ACompleteEvent, TNotifyEvent ACallback)
    : TCoreWebView2Sink(std::move(ALink)), FCompleteEvent(std::move(ACompleteEvent)), FCallback(std::move(ACallback)) {}

HRESULT TCoreWebView2ExecuteScriptCompletedHandler::Invoke(HRESULT, LPCWSTR resultObjectAsJson) {
  // The link and FCallback are read after host code has run, so the object must survive losing the
  // engine's reference.
  const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> keep(this);
  return GuardedInvoke("a script's completion", [&] {
    if (!FWebBrowser()) return S_OK;
    if (FCompleteEvent) FCompleteEvent(resultObjectAsJson ? String(resultObjectAsJson) : String());
    if (FCallback && FWebBrowser()) FCallback(this);
    return S_OK;
  });
}
