#include "engine/loader/page_capture.h"

#include <algorithm>
#include <utility>

#include "engine/loader/base64.h"

namespace engine::loader {

namespace {

void Finish(const ComPtr<ICoreWebView2CapturePreviewCompletedHandler>& done, HRESULT result) {
  if (!done) return;
  try {
    done->Invoke(result);
  } catch (...) {
    // The host's failure stays on the host's side.
  }
}

}  // namespace

PageCapture::PageCapture(PageSession& session)
    : session_(session),
      frames_(session.On("Page.screencastFrame", [this](const nlohmann::json& params) { OnFrame(params); })) {}

void PageCapture::Start(int width, int height, FrameHandler handler, bool catchUp) {
  handler_ = std::move(handler);
  const std::uint64_t start = ++start_;
  seen_ = false;
  session_.Send("Page.startScreencast",
                {{"format", "jpeg"}, {"quality", 85}, {"maxWidth", width}, {"maxHeight", height}, {"everyNthFrame", 1}});
  if (!catchUp) return;
  // The screencast sends a frame when the page next changes; what it became
  // while no frames flowed is taken once as a picture, unless a frame is
  // quicker.
  session_.Send("Page.captureScreenshot", {{"format", "jpeg"}, {"quality", 85}, {"optimizeForSpeed", true}},
                [this, start](const PageSession::Response& response) {
                  if (!response.ok() || !handler_ || start != start_ || seen_) return;
                  const auto bytes = DecodeBase64(response.result.value("data", std::string()));
                  Frame frame;
                  if (bytes && DecodeJpegFrame(*bytes, &frame)) handler_(frame);
                });
}

void PageCapture::Stop(bool tellBrowser) {
  if (!handler_) return;
  handler_ = nullptr;
  if (tellBrowser) session_.Send("Page.stopScreencast", nlohmann::json::object());
}

void PageCapture::OnFrame(const nlohmann::json& params) {
  // Acknowledged at once: the browser sends the next frame only after that.
  session_.Send("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}});
  if (!handler_) return;
  seen_ = true;
  const auto bytes = DecodeBase64(params.value("data", std::string()));
  Frame frame;
  if (bytes && DecodeJpegFrame(*bytes, &frame)) handler_(frame);
}

void PageCapture::Preview(const char* format, ComPtr<IStream> stream,
                          ComPtr<ICoreWebView2CapturePreviewCompletedHandler> done) {
  // Straight on the connection: the host's completion runs even when the
  // view is gone by then.
  session_.connection()->SendCommand(
      "Page.captureScreenshot", {{"format", format}}, session_.id(),
      [stream = std::move(stream), done = std::move(done)](const PageSession::Response& response) {
        if (!response.ok()) {
          return Finish(done, FailureOf(response));
        }
        auto bytes = DecodeBase64(response.result.value("data", std::string()));
        if (!bytes) return Finish(done, E_FAIL);
        std::size_t offset = 0;
        while (offset < bytes->size()) {
          ULONG written = 0;
          const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes->size() - offset, 1u << 30));
          const HRESULT hr = stream->Write(bytes->data() + offset, chunk, &written);
          if (FAILED(hr) || written == 0) return Finish(done, FAILED(hr) ? hr : E_FAIL);
          offset += written;
        }
        Finish(done, S_OK);
      });
}

}  // namespace engine::loader
