/*
 * Turns a top document's window.close() into a host event: the injected script replaces close with
 * a call to a binding, and the binding's callback raises windowCloseRequested.
 */
#include "engine/loader/window_close.h"

#include "engine/loader/event_args.h"

namespace engine::loader {

namespace {

// CloseScript spells this name out again inside its raw string, so both must change together;
// otherwise the typeof check returns early and the page keeps its built-in close.
constexpr const char* kCloseBinding = "__vuvEngineWindowClose";

// window.close() of the top document asks the engine instead of closing.
const char* CloseScript() {
  return R"JS((() => {
  if (window.top !== window) return;
  const ask = globalThis.__vuvEngineWindowClose;
  if (typeof ask !== "function") return;
  Object.defineProperty(window, "close", {
    value: function close() { ask(""); },
    writable: true,
    configurable: true,
  });
})();)JS";
}

}  // namespace

// The callback captures this and events_ is a reference, so this object must stay at its address,
// and events must outlive it, while the registration can still fire.
WindowClose::WindowClose(PageSession& session, PageEvents& events)
    : events_(events), requested_(session.OnTopDocumentBinding(kCloseBinding, [this](const nlohmann::json&) {
        ComPtr<EmptyArgs> args(new EmptyArgs());
        events_.windowCloseRequested.Raise(events_.sender, static_cast<IUnknown*>(args.Get()));
      })) {
  session.AddDocumentScript(kCloseBinding, CloseScript());
}

}  // namespace engine::loader
