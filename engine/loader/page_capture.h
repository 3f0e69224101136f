#pragma once
// Pictures of the page: the frames a view's window shows, streamed from the
// browser's screencast, and the host's previews.

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/loader/jpeg_frame.h"
#include "engine/loader/page_session.h"
#include "engine/public/webview2.h"

namespace engine::loader {

class PageCapture {
 public:
  using FrameHandler = std::function<void(const Frame&)>;

  explicit PageCapture(PageSession& session);
  PageCapture(const PageCapture&) = delete;
  PageCapture& operator=(const PageCapture&) = delete;

  // Frames of at most width x height display pixels go to `handler` until
  // Stop. `catchUp`: frames were not flowing, so the page may have changed
  // unseen; it is shown as it is now without waiting for its next change.
  void Start(int width, int height, FrameHandler handler, bool catchUp);
  void Stop(bool tellBrowser);
  // One picture of the page into `stream`; `done` runs even after the view
  // is gone (it is the host's).
  void Preview(const char* format, ComPtr<IStream> stream, ComPtr<ICoreWebView2CapturePreviewCompletedHandler> done);

 private:
  void OnFrame(const nlohmann::json& params);

  PageSession& session_;
  FrameHandler handler_;
  std::uint64_t start_ = 0;  // which Start the frames belong to
  bool seen_ = false;        // a screencast frame came since then
  PageSession::Registration frames_;
};

}  // namespace engine::loader
