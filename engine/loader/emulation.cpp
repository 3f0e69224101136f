#include "engine/loader/emulation.h"

namespace engine::loader {

Emulation::Emulation(PageSession& session, int displayScale) : session_(session), displayScale_(displayScale) {
  // Keyboard input reaches the page even though the browser has no focused
  // window of its own.
  session.AddSetup("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
}

void Emulation::SetViewport(int width, int height, int scale) {
  // A page in a window of its own gets the view's size this way too: the
  // browser gives its window other sizes for a moment on its way between
  // states (its normal size, the screen's at full screen) before the view
  // puts it back, and the page must not see them.
  if (width <= 0 || height <= 0) {
    session_.Send("Emulation.clearDeviceMetricsOverride", nlohmann::json::object());
    return;
  }
  // 0 leaves the browser's own factor: the scale it was started at.
  const int factor = scale == displayScale_ ? 0 : scale;
  session_.Send("Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", factor}, {"mobile", false}});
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
