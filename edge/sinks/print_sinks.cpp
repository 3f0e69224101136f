/*
 * Hands the engine's answer to a print, a PDF file, a PDF stream or a screenshot on to the back
 * end that asked for it. Each Invoke takes a reference to its own object, then does its work
 * inside GuardedInvoke and looks the back end up through the shared link.
 */
#include "edge/sinks/print_sinks.h"

#include <utility>

#include "edge/win_web_browser.h"

HRESULT TCoreWebView2PrintCompletedHandler::Invoke(HRESULT errorCode, COREWEBVIEW2_PRINT_STATUS printStatus) {
  // A host handler run by this work may make the engine drop its reference; this one keeps the
  // object and its link alive until Invoke returns.
  const ComPtr<ICoreWebView2PrintCompletedHandler> keep(this);
  return GuardedInvoke("a print's completion", [&] {
    // Without a back end the engine gets its own code back.
    return FWebBrowser() ? FWebBrowser()->HandlePrintCompleted(errorCode, printStatus) : errorCode;
  });
}

HRESULT TCoreWebView2PrintToPdfCompletedHandler::Invoke(HRESULT errorCode, BOOL isSuccessful) {
  const ComPtr<ICoreWebView2PrintToPdfCompletedHandler> keep(this);
  return GuardedInvoke("a PDF file's completion", [&] {
    return FWebBrowser() ? FWebBrowser()->HandlePrintToPdfCompleted(errorCode, isSuccessful) : errorCode;
  });
}

HRESULT TCoreWebView2PrintToPdfStreamCompletedHandler::Invoke(HRESULT errorCode, IStream* pdfStream) {
  const ComPtr<ICoreWebView2PrintToPdfStreamCompletedHandler> keep(this);
  const ComPtr<IStream> keepStream(pdfStream);
  return GuardedInvoke("a PDF stream's completion", [&] {
    return FWebBrowser() ? FWebBrowser()->HandlePrintToPdfStreamCompleted(errorCode, pdfStream) : errorCode;
  });
}

TCoreWebView2CapturePreviewCompletedHandler::TCoreWebView2CapturePreviewCompletedHandler(TVuvWinWebBrowserLink ALink,
                                                                                         ComPtr<IStream> AImageAdapter,
                                                                                         TMemoryStream* AImageStream)
    : TCoreWebView2Sink(std::move(ALink)), FImageAdapter(std::move(AImageAdapter)), FImageStream(AImageStream) {}

HRESULT TCoreWebView2CapturePreviewCompletedHandler::Invoke(HRESULT errorCode) {
  const ComPtr<ICoreWebView2CapturePreviewCompletedHandler> keep(this);
  return GuardedInvoke("a screenshot's completion", [&] {
    // The capture's error code goes to the back end only: the engine is answered S_OK even for a
    // failed capture.
    if (FWebBrowser()) FWebBrowser()->HandleCaptureCompleted(errorCode, FImageStream);
    return S_OK;
  });
}
