#pragma once
// The browser's developer tools for a page, in a window of their own
// (Target.openDevTools). Only where the browser has windows: the full
// browser on X11, where each page has a window of its own; headless, or
// where the view paints the page's frames itself, there is no window to
// open, and the call says so (kNoToolWindows). While the page's developer
// tools are switched off in its settings nothing opens them: the call is
// refused, the keys that would (F12, Control+Shift+I, J or C) are not
// passed on to the browser, and a window opened before goes when they are
// switched off. Switched on, those keys open them through the engine (the
// browser gets the page's keys as input and does not act on them), and the
// page does not get them. The browser opens them undocked, as the profile is told at
// start (undocked_devtools.h): docked, they would be inside the page's
// window, which the view embeds and which takes no input.

#include <string>

#include <nlohmann/json.hpp>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_session.h"
#include "engine/public/webview2.h"

namespace engine::loader {

// The browser shows no windows of its own.
inline constexpr HRESULT kNoToolWindows = kNotSupported;
// The developer tools are switched off.
inline constexpr HRESULT kDevToolsDisabled = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

class DevToolsWindow {
 public:
  explicit DevToolsWindow(engine::devtools::DevToolsConnection* connection) : connection_(connection) {}
  DevToolsWindow(const DevToolsWindow&) = delete;
  DevToolsWindow& operator=(const DevToolsWindow&) = delete;
  ~DevToolsWindow() { lifetime_.End(); }

  // `pageHasWindow`: the browser draws the page into a window of its own.
  // `panel`: the one to show first (the browser's panel names); empty, the
  // one shown last.
  HRESULT Open(const std::string& pageTargetId, bool pageHasWindow, bool enabled, const std::string& panel = {});
  // Closes the window this opened, if it is open.
  void Close();
  // Whether an Input.dispatchKeyEvent's params are a key that opens the
  // developer tools.
  static bool OpensDevTools(const nlohmann::json& keyEvent);
  // The panel such a key opens them at, as in the browser: Control+Shift+J
  // the console, Control+Shift+C the elements; empty for the others.
  static std::string PanelOpenedBy(const nlohmann::json& keyEvent);

 private:
  engine::devtools::DevToolsConnection* connection_;
  std::string toolsTargetId_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
