#include "engine/loader/emulation.h"

#include <algorithm>
#include <cmath>

namespace engine::loader {

Emulation::Emulation(PageSession& session, int displayScale, bool ownWindow)
    : session_(session), displayScale_(displayScale), ownWindow_(ownWindow) {
  // Keyboard input reaches the page even though the browser has no focused
  // window of its own.
  session.AddSetup("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
}

void Emulation::SetViewport(int width, int height, int scale, double zoom) {
  // A page in a window of its own gets the view's size this way too: the
  // browser gives its window other sizes for a moment on its way between
  // states (its normal size, the screen's at full screen) before the view
  // puts it back, and the page must not see them.
  if (width <= 0 || height <= 0) {
    session_.Send("Emulation.clearDeviceMetricsOverride", nlohmann::json::object());
    return;
  }
  // 0 leaves the browser's own factor: the scale it was started at.
  const double factor = scale == displayScale_ && zoom == 1.0 ? 0.0 : scale * zoom;
  const int zoomedWidth = std::max(1, static_cast<int>(std::lround(width / zoom)));
  const int zoomedHeight = std::max(1, static_cast<int>(std::lround(height / zoom)));
  nlohmann::json metrics{
      {"width", zoomedWidth}, {"height", zoomedHeight}, {"deviceScaleFactor", factor}, {"mobile", false}};
  if (!ownWindow_ || zoom == 1.0) {
    session_.Send("Emulation.setDeviceMetricsOverride", std::move(metrics));
    return;
  }
  // Frames come at the page's own scale; a window of the page's own shows
  // the page at its window's scale, and only as much of it as the emulated
  // size: the page's picture is scaled by the zoom and shown over the whole
  // view.
  metrics["scale"] = zoom;
  metrics["dontSetVisibleSize"] = true;
  session_.Send("Emulation.setDeviceMetricsOverride", std::move(metrics));
  session_.Send("Emulation.setVisibleSize", {{"width", width}, {"height", height}});
}

void Emulation::SetScriptEnabled(bool enabled, bool send) {
  values_.scriptEnabled = enabled;
  if (send) session_.Send("Emulation.setScriptExecutionDisabled", {{"value", !enabled}});
}

void Emulation::SetUserAgent(const std::string& userAgent, bool send) {
  userAgent_ = userAgent;
  if (send) session_.Send("Emulation.setUserAgentOverride", {{"userAgent", userAgent}});
}

}  // namespace engine::loader
