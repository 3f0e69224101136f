/*
 * Forwards start-up completions and focus changes from the engine to the back end. Each Invoke
 * holds its interface arguments for the length of the call, looks the back end up through the link
 * and runs the work inside GuardedInvoke.
 */
#include "edge/sinks/sinks.h"

#include "edge/win_web_browser.h"

HRESULT TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke(
    HRESULT errorCode, ICoreWebView2Environment* webViewEnvironment) {
  // Held because the work may run code that releases other references to the environment while it
  // is still in use here.
  const ComPtr<ICoreWebView2Environment> keep(webViewEnvironment);
  return GuardedInvoke("the environment's creation", [&] {
    TVuvWinWebBrowser* backEnd = FWebBrowser();
    // The back end's result becomes the engine's answer; S_FALSE marks a completion that came too
    // late.
    return backEnd ? backEnd->HandleEnvironmentCompleted(errorCode, webViewEnvironment) : S_FALSE;
  });
}

HRESULT TCoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke(
    HRESULT errorCode, ICoreWebView2Controller* createdController) {
  const ComPtr<ICoreWebView2Controller> keep(createdController);
  return GuardedInvoke("the controller's creation", [&] {
    TVuvWinWebBrowser* backEnd = FWebBrowser();
    return backEnd ? backEnd->HandleControllerCompleted(errorCode, createdController) : S_FALSE;
  });
}

HRESULT TCoreWebView2FocusChangedEventHandler::Invoke(ICoreWebView2Controller* sender, IUnknown* args) {
  const ComPtr<ICoreWebView2Controller> keepSender(sender);
  const ComPtr<IUnknown> keepArgs(args);
  return GuardedInvoke("a focus change", [&] {
    // Called even when the back end is gone, so the null test lies with the overrides.
    FocusChanged(FWebBrowser());
    return S_OK;
  });
}

void TCoreWebView2GotFocusEventHandler::FocusChanged(TVuvWinWebBrowser* AWebBrowser) {
  if (AWebBrowser) AWebBrowser->HandleGotFocus();
}

void TCoreWebView2LostFocusEventHandler::FocusChanged(TVuvWinWebBrowser* AWebBrowser) {
  if (AWebBrowser) AWebBrowser->HandleLostFocus();
}
