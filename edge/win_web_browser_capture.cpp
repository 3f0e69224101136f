// Screenshots: the engine draws the page as PNG into a stream of the
// capture's own, and the picture read from it is raised as the control's
// OnCaptureScreenShot. FImageStream keeps the last delivered capture's bytes
// until the next capture or teardown.

#include "browser/contract/web_browser_delegate.h"
#include "edge/sinks/print_sinks.h"
#include "edge/win_web_browser.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/classes/stream_adapter.h"
#include "vcl/graphics/graphics_errors.h"
#include "vcl/pack/vuv_bitmap.h"

void TVuvWinWebBrowser::CaptureScreenShot() {
  if (!FWebBrowserWebView2) return;
  // One stream per call: a second capture before the first completes gets a
  // stream of its own, so each completion reads its own picture.
  auto* stream = new TMemoryStream();
  const ComPtr<IStream> adapter(new TStreamAdapter(stream, soOwned));
  const ComPtr<TCoreWebView2CapturePreviewCompletedHandler> sink(
      new TCoreWebView2CapturePreviewCompletedHandler(FLink, adapter, stream));
  FWebBrowserWebView2->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, adapter.Get(), sink.Get());
}

void TVuvWinWebBrowser::HandleCaptureCompleted(HRESULT errorCode, TMemoryStream* AImageStream) {
  FreeAndNil(FImageStream);
  FImageStream = new TMemoryStream();
  TVuvBitmap picture;
  // A failed capture, or data that is no picture, shows as no picture: the
  // handler gets an empty one rather than whatever the stream holds.
  if (SUCCEEDED(errorCode) && AImageStream->GetSize() > 0) {
    AImageStream->SetPosition(0);
    FImageStream->LoadFromStream(AImageStream);
    FImageStream->SetPosition(0);
    try {
      picture.LoadFromStream(FImageStream);
    } catch (const EInvalidGraphic&) {
      // Loading changed nothing: the picture stays empty.
    }
  }
  if (auto* control = Delegate()) control->DoCaptureScreenShot(&picture);
}
