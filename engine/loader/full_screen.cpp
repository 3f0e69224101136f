/*
 * Tracks the page's full screen state from three session events. A new execution context
 * identifies the script's isolated world, binding calls from exactly that context report "1" or
 * "0", and a navigation of the top frame forgets the context and resets the state. These paths
 * meet in Set, which raises the host's event only on a real change.
 */
#include "engine/loader/full_screen.h"

#include <string>

#include "engine/loader/event_args.h"

namespace engine::loader {

namespace {

// The script below spells this name out in its text, so the two must be changed together.
constexpr const char* kFullScreenBinding = "__vuvEngineFullScreen";
constexpr const char* kFullScreenWorld = "__vuvEngineFullScreenWorld";

// Runs in the isolated world, so the document's getters are the browser's
// own whatever the page does to its copies.
const char* FullScreenScript() {
  // Both event names may fire for one change: the first reports "1" and sets shown, the second
  // finds now equal to shown and stays silent. shown starts as false, matching contains_ after a
  // navigation.
  return R"JS((() => {
  if (window.top !== window) return;
  const report = globalThis.__vuvEngineFullScreen;
  if (typeof report !== "function") return;
  let shown = false;
  const changed = () => {
    const now = document.fullscreenElement != null;
    if (now === shown) return;
    shown = now;
    report(now ? "1" : "0");
  };
  window.addEventListener("fullscreenchange", changed, true);
  window.addEventListener("webkitfullscreenchange", changed, true);
})();)JS";
}

}  // namespace

FullScreen::FullScreen(PageSession& session, PageEvents& events)
    : session_(session),
      events_(events),
      contexts_(session.On("Runtime.executionContextCreated",
                           [this](const nlohmann::json& params) { OnContextCreated(params); })),
      reported_(session.OnBinding(kFullScreenBinding, [this](const nlohmann::json& params) { OnReported(params); })),
      navigated_(session.On("Page.frameNavigated", [this](const nlohmann::json& params) { OnFrameNavigated(params); })) {
  session.AddDocumentScript(kFullScreenBinding, FullScreenScript(), kFullScreenWorld);
}

void FullScreen::OnContextCreated(const nlohmann::json& params) {
  const nlohmann::json context = params.value("context", nlohmann::json::object());
  const nlohmann::json aux = context.value("auxData", nlohmann::json::object());
  if (context.value("name", std::string()) != kFullScreenWorld) return;
  // Subframes may have a world of the same name; only the top frame's id equals the session's
  // target id.
  if (aux.value("frameId", std::string()) != session_.targetId()) return;
  worldContextId_ = context.value("id", 0);
}

void FullScreen::OnReported(const nlohmann::json& params) {
  const int context = params.value("executionContextId", 0);
  // 0 stands for no known world. Without the first test a report lacking its context id would read
  // as 0 and match a worldContextId_ that is still unset.
  if (context == 0 || context != worldContextId_) return;
  const std::string payload = params.value("payload", std::string());
  if (payload == "1") Set(true);
  if (payload == "0") Set(false);
}

void FullScreen::OnFrameNavigated(const nlohmann::json& params) {
  const nlohmann::json frame = params.value("frame", nlohmann::json::object());
  if (frame.contains("parentId") || frame.value("id", std::string()) != session_.targetId()) return;
  // The browser leaves full screen with the document; the old document's
  // world says nothing more.
  worldContextId_ = 0;
  Set(false);
}

void FullScreen::Set(bool contains) {
  if (contains == contains_) return;
  // Stored before raising, so a handler that asks contains() already sees the new state.
  contains_ = contains;
  ComPtr<EmptyArgs> args(new EmptyArgs());
  events_.fullScreenChanged.Raise(events_.sender, static_cast<IUnknown*>(args.Get()));
}

}  // namespace engine::loader
