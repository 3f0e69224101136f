#pragma once
// The engine's task manager: a window of the engine's own listing the
// browser's processes (browser, renderers, GPU, utilities) with their memory
// and CPU use from the system (/proc and SystemInfo.getProcessInfo), and the
// environment's pages, each with a button that ends its renderer (the page
// then raises ProcessFailed). Refreshed every second. The list is a page of
// the engine's own in the window; its buttons post the page's target to the
// engine, which ends only renderers of pages it knows.
//
// Only on a display: without one there is no window to show
// (kNoToolWindows, devtools_window.h).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/engine_window.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/ticker.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class Environment;

class TaskManagerWindow {
 public:
  // Tells the owner the window is to go; the owner destroys it later, never
  // from inside this call.
  using Closing = std::function<void()>;
  static constexpr RECT kBounds{120, 120, 120 + 640, 120 + 480};
  static constexpr const char16_t* kTitle = u"Task manager";

  TaskManagerWindow(Environment& environment, Closing closing);
  TaskManagerWindow(const TaskManagerWindow&) = delete;
  TaskManagerWindow& operator=(const TaskManagerWindow&) = delete;
  ~TaskManagerWindow();

  // Brings the window forward again.
  void Show();

 private:
  void OnCreated(HRESULT hr, ICoreWebView2* webView);
  void Refresh();
  void Present(const nlohmann::json& processes);
  void OnMessage(const std::string& json);

  Environment& environment_;
  Closing closing_;
  ComPtr<ICoreWebView2> webView_;
  EventRegistrationToken messageToken_{};
  bool asking_ = false;
  // Each process's CPU time at the last refresh, for its use since.
  std::map<int, double> lastCpu_;
  std::chrono::steady_clock::time_point lastRefresh_;
  std::unique_ptr<Ticker> ticker_;
  EngineWindow frame_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
