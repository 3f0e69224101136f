#pragma once
// One script's result from the engine: the completion callable gets the
// engine's JSON text unchanged, then the callback runs (the control's queue
// moves on). Neither runs once the back end that started the script is gone,
// and the callback not when the completion callable made it go.

#include "browser/contract/javascript_complete_event.h"
#include "edge/sinks/sink.h"
#include "vcl/classes/events.h"

class TCoreWebView2ExecuteScriptCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2ExecuteScriptCompletedHandler> {
 public:
  TCoreWebView2ExecuteScriptCompletedHandler(TVuvWinWebBrowserLink ALink,
                                             TVuvWebBrowserJavaScriptCompleteEvent ACompleteEvent,
                                             TNotifyEvent ACallback);
  // The error code is not looked at: a failed script still reports what the
  // engine delivered and still advances the queue.
  HRESULT Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) override;

 private:
  TVuvWebBrowserJavaScriptCompleteEvent FCompleteEvent;
  TNotifyEvent FCallback;
};
