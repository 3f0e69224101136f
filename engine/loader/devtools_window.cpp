#include "engine/loader/devtools_window.h"

namespace engine::loader {

namespace {

constexpr int kControl = 2;
constexpr int kShift = 8;
constexpr int kF12 = 0x7B;

}  // namespace

HRESULT DevToolsWindow::Open(const std::string& pageTargetId, bool pageHasWindow, bool enabled,
                             const std::string& panel) {
  if (!pageHasWindow) return kNoToolWindows;
  if (!enabled) return kDevToolsDisabled;
  nlohmann::json params{{"targetId", pageTargetId}};
  if (!panel.empty()) params["panelId"] = panel;
  // A second call brings the same window forward.
  connection_->SendCommand("Target.openDevTools", std::move(params), {},
                           lifetime_.Guard([this](const engine::devtools::CommandResponse& response) {
                             if (response.ok()) toolsTargetId_ = response.result.value("targetId", std::string());
                           }));
  return S_OK;
}

void DevToolsWindow::Close() {
  if (toolsTargetId_.empty()) return;
  connection_->SendCommand("Target.closeTarget", {{"targetId", toolsTargetId_}}, {}, {});
  toolsTargetId_.clear();
}

bool DevToolsWindow::OpensDevTools(const nlohmann::json& keyEvent) {
  const int key = keyEvent.value("windowsVirtualKeyCode", 0);
  if (key == kF12) return true;
  const int modifiers = keyEvent.value("modifiers", 0);
  if ((modifiers & (kControl | kShift)) != (kControl | kShift)) return false;
  return key == 'I' || key == 'J' || key == 'C';
}

std::string DevToolsWindow::PanelOpenedBy(const nlohmann::json& keyEvent) {
  if (!OpensDevTools(keyEvent)) return {};
  switch (keyEvent.value("windowsVirtualKeyCode", 0)) {
    case 'J': return "console";
    case 'C': return "elements";
    default: return {};
  }
}

}  // namespace engine::loader
