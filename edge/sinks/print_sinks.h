#pragma once
// The completions of printing, PDF output and screenshots: one object per
// call, each handing its result to the back end that started it, and doing
// nothing once that back end is gone.

#include "edge/sinks/sink.h"

class TMemoryStream;

class TCoreWebView2PrintCompletedHandler final : public TCoreWebView2Sink<ICoreWebView2PrintCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(HRESULT errorCode, COREWEBVIEW2_PRINT_STATUS printStatus) override;
};

class TCoreWebView2PrintToPdfCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2PrintToPdfCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(HRESULT errorCode, BOOL isSuccessful) override;
};

class TCoreWebView2PrintToPdfStreamCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2PrintToPdfStreamCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(HRESULT errorCode, IStream* pdfStream) override;
};

// Holds the stream its capture was written into: each capture has its own,
// so a later capture cannot change what an earlier one delivers.
class TCoreWebView2CapturePreviewCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2CapturePreviewCompletedHandler> {
 public:
  TCoreWebView2CapturePreviewCompletedHandler(TVuvWinWebBrowserLink ALink, ComPtr<IStream> AImageAdapter,
                                              TMemoryStream* AImageStream);
  HRESULT Invoke(HRESULT errorCode) override;

 private:
  ComPtr<IStream> FImageAdapter;  // owns FImageStream
  TMemoryStream* FImageStream;
};
