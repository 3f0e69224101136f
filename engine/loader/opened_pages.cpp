// Pages open others (links to new windows, window.open). A view's page
// asks its host first (new_windows.h), which shows the page elsewhere if at
// all, so the browser's own page for it is closed at once. Other pages'
// (pages opened by the host's own protocol session) stay, but where pages
// have windows of their own, a new one would show up on the screen, or as a
// tab in front of a view's page: as headless, they stay out of sight.

#include <algorithm>

#include "engine/loader/environment.h"
#include "engine/loader/web_view.h"

namespace engine::loader {

using engine::devtools::CommandResponse;

void Environment::WatchOpenedPages() {
  connection_->Subscribe(
      {}, "Target.targetCreated",
      KeepWhileRunning(this, lifetime_, [this](const std::string&, const nlohmann::json& params) {
        const nlohmann::json info = params.value("targetInfo", nlohmann::json::object());
        if (info.value("type", std::string()) != "page") return;
        const std::string targetId = info.value("targetId", std::string());
        const std::string openerId = info.value("openerId", std::string());
        if (!openerId.empty() && std::ranges::any_of(views_, [&](WebView* view) { return view->targetId() == openerId; })) {
          connection_->SendCommand("Target.closeTarget", {{"targetId", targetId}}, {}, {});
          return;
        }
        if (settings_.windowed) KeepOutOfSight(targetId, !openerId.empty());
      }));
  connection_->SendCommand("Target.setDiscoverTargets", {{"discover", true}}, {}, {});
}

void Environment::KeepOutOfSight(const std::string& targetId, bool openedByPage) {
  connection_->SendCommand(
      "Browser.getWindowForTarget", {{"targetId", targetId}}, {},
      KeepWhileRunning(this, lifetime_, [this, targetId, openedByPage](const CommandResponse& response) {
        if (!response.ok() || !connection_) return;
        const int window = response.result.value("windowId", 0);
        for (WebView* view : views_) {
          if (view->BrowserWindowId() != window) continue;
          if (view->targetId() == targetId) return;
          // A new tab in a view's window: the view's page comes back to the
          // front.
          connection_->SendCommand("Target.activateTarget", {{"targetId", view->targetId()}}, {},
                                   KeepWhileRunning(this, lifetime_, [this, shown = view->targetId()](const CommandResponse&) {
                                     BackToFullScreen(shown);
                                   }));
          return;
        }
        // A window no view shows. A view's own while it is being made is
        // full screen off screen already, and must stay so; one a page
        // opened leaves full screen (a window takes a place only in the
        // normal state) and goes off screen.
        const auto bounds = response.result.value("bounds", nlohmann::json::object());
        const bool fullScreen = bounds.value("windowState", std::string()) == "fullscreen";
        if (!openedByPage && (fullScreen || bounds.value("left", 0) == WebView::kOffScreenWindow)) return;
        if (fullScreen) {
          connection_->SendCommand("Browser.setWindowBounds",
                                   {{"windowId", window}, {"bounds", {{"windowState", "normal"}}}}, {}, {});
        }
        connection_->SendCommand(
            "Browser.setWindowBounds",
            {{"windowId", window},
             {"bounds", {{"left", WebView::kOffScreenWindow}, {"top", WebView::kOffScreenWindow}}}},
            {}, KeepWhileRunning(this, lifetime_, [this](const CommandResponse&) { BackToFullScreen({}); }));
      }));
}

void Environment::BackToFullScreen(const std::string& targetId) {
  // A page opening another makes the windows it touches leave full screen;
  // those of shown views go back (those of hidden views stay minimized).
  if (!connection_) return;
  for (WebView* view : views_) {
    if ((targetId.empty() || view->targetId() == targetId) && view->BrowserWindowShown()) view->ShowBrowserWindow(true);
  }
}

}  // namespace engine::loader
