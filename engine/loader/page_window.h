#pragma once
// A top-level window of the engine's own, showing a page another page opened
// when no host took it: the page fills the window, the window's title
// follows the page's, and the window goes when the person closes it, when
// the page asks to close (window.close()), or when its owner drops it (the
// opening view closed). Without a display the window is a record like every
// other, and the page loads all the same.

#include <functional>
#include <string>

#include "engine/loader/engine_window.h"
#include "engine/loader/lifetime.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class Environment;

class PageWindow {
 public:
  // Tells the owner the window is to go; the owner destroys it later, never
  // from inside this call.
  using Closing = std::function<void(PageWindow*)>;

  // Where the window stands and how big, in screen pixels.
  static constexpr RECT kDefaultBounds{80, 80, 80 + 1024, 80 + 768};

  PageWindow(Environment& environment, std::string url, Closing closing);
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow();

  HWND handle() const { return frame_.handle(); }
  // The page's view once it is ready; null before, and if it failed.
  ICoreWebView2* webView() const { return webView_.Get(); }

 private:
  void OnCreated(HRESULT hr, ICoreWebView2* webView);

  std::string url_;
  Closing closing_;
  ComPtr<ICoreWebView2> webView_;
  EventRegistrationToken titleToken_{};
  EventRegistrationToken closeToken_{};
  EngineWindow frame_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
