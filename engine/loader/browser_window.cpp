// The page's own window, where the browser draws into windows of its own.
// The window is opened full-screen (no tab strip, no toolbar) and in the
// background, off screen, so nobody sees it before the view takes it in.
// The browser does not tell which display window is a page's; a mark put in
// the page's title for the moment shows up in that window's title.

#include "engine/loader/web_view.h"

#include "runtime/window/native_windows.h"

namespace engine::loader {

namespace {

// How long the browser may take to show the page's window.
constexpr std::chrono::seconds kBrowserWindowTimeout{10};

}  // namespace

nlohmann::json WebView::BrowserWindowTarget() {
  return {{"url", "about:blank"}, {"newWindow", true}, {"background", true}, {"windowState", "fullscreen"},
          {"left", kOffScreenWindow},   {"top", kOffScreenWindow}, {"width", 640},        {"height", 480}};
}

void WebView::FindBrowserWindow(std::function<void(HRESULT)> done) {
  const std::string mark = "vuv-page-" + targetId_;
  const auto deadline = std::chrono::steady_clock::now() + kBrowserWindowTimeout;
  Send("Runtime.evaluate", {{"expression", "document.title = " + Json(mark).dump()}},
       [this, mark, deadline, done = std::move(done)](const Response& response) {
         if (!response.ok()) return done(FailureOf(response));
         LookForBrowserWindow(mark, deadline, done);
       });
}

void WebView::LookForBrowserWindow(const std::string& mark, std::chrono::steady_clock::time_point deadline,
                                   std::function<void(HRESULT)> done) {
  nativeWindow_ = FindNativeWindow(mark);
  if (nativeWindow_ != 0) {
    // The page is blank again, as every new page is.
    Send("Runtime.evaluate", {{"expression", "document.querySelector('title')?.remove()"}});
    connection_->SendCommand("Browser.getWindowForTarget", {{"targetId", targetId_}}, {},
                             KeepWhileRunning(this, lifetime_, [this, done = std::move(done)](const Response& response) {
                               if (!response.ok()) return done(FailureOf(response));
                               browserWindowId_ = response.result.value("windowId", 0);
                               done(S_OK);
                             }));
    return;
  }
  if (std::chrono::steady_clock::now() > deadline) return done(E_FAIL);
  // The browser titles its window in its own time: asked again after a
  // moment the page itself measures.
  Send("Runtime.evaluate", {{"expression", "new Promise(done => setTimeout(done, 20))"}, {"awaitPromise", true}},
       [this, mark, deadline, done = std::move(done)](const Response& response) {
         if (!response.ok()) return done(FailureOf(response));
         LookForBrowserWindow(mark, deadline, done);
       });
}

void WebView::ShowBrowserWindow(bool shown, std::function<void()> then) {
  if (nativeWindow_ == 0 || FAILED(Usable())) {
    if (then) then();  // nothing to wait for
    return;
  }
  browserWindowShown_ = shown;
  const auto state = [this](const char* name, std::function<void(const Response&)> done) {
    connection_->SendCommand("Browser.setWindowBounds",
                             {{"windowId", browserWindowId_}, {"bounds", {{"windowState", name}}}}, {},
                             KeepWhileRunning(this, lifetime_, std::move(done)));
  };
  // The emulated focus keeps a page seen whatever its window does: off while
  // hidden (the page has no use for the keyboard then).
  if (!shown) Send("Emulation.setFocusEmulationEnabled", {{"enabled", false}});
  // The browser takes either state only from a normal window, and only once
  // it has left the one before: one change at a time.
  state("normal", [this, state, shown, then = std::move(then)](const Response&) {
    state(shown ? "fullscreen" : "minimized", [this, shown, then](const Response&) {
      if (shown) Send("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
      if (then) then();
    });
  });
}

}  // namespace engine::loader
