#include "engine/loader/web_messages.h"

#include <utility>

#include "engine/loader/event_args.h"

namespace engine::loader {

namespace {

// The function the engine calls in the page to deliver the host's message.
constexpr const char* kDeliver = "__vuvEngineWebMessageDeliver";

// window.chrome.webview's postMessage, addEventListener and
// removeEventListener, in the top document before its own scripts run.
const char* WebMessageScript() {
  return R"JS((() => {
  if (window.top !== window) return;
  const post = globalThis.__vuvEngineWebMessage;
  if (typeof post !== "function") return;
  const chrome = globalThis.chrome || (globalThis.chrome = {});
  const webview = chrome.webview || (chrome.webview = {});
  if (webview.postMessage) return;
  // Taken now, so a page replacing them later does not change the messages.
  const stringify = JSON.stringify;
  const Message = MessageEvent;
  const listeners = new EventTarget();
  const dispatch = EventTarget.prototype.dispatchEvent;
  Object.defineProperty(webview, "postMessage", {
    value: (message) => {
      const json = stringify(message);
      if (json === undefined) throw new TypeError("the message cannot be sent as JSON");
      post(json);
    },
    enumerable: true,
  });
  Object.defineProperty(webview, "addEventListener", {
    value: (type, listener, options) => listeners.addEventListener(type, listener, options),
    enumerable: true,
  });
  Object.defineProperty(webview, "removeEventListener", {
    value: (type, listener, options) => listeners.removeEventListener(type, listener, options),
    enumerable: true,
  });
  Object.defineProperty(globalThis, "__vuvEngineWebMessageDeliver", {
    value: (data) => { dispatch.call(listeners, new Message("message", {data})); },
  });
})();)JS";
}

}  // namespace

WebMessages::WebMessages(PageSession& session, PageEvents& events, SourceOf source)
    : session_(session),
      events_(events),
      source_(std::move(source)),
      posted_(session.OnTopDocumentBinding(kWebMessageBinding,
                                           [this](const nlohmann::json& params) { OnPosted(params); })) {
  session.AddDocumentScript(kWebMessageBinding, WebMessageScript());
}

void WebMessages::OnPosted(const nlohmann::json& params) {
  const auto payload = params.find("payload");
  // Any script can call the binding: only JSON passes.
  if (payload == params.end() || !payload->is_string()) return;
  const std::string& json = payload->get_ref<const std::string&>();
  if (!nlohmann::json::accept(json)) return;
  ComPtr<WebMessageReceivedArgs> args(new WebMessageReceivedArgs(source_(), json));
  events_.webMessageReceived.Raise(events_.sender, args.Get());
}

HRESULT WebMessages::PostJson(const std::string& json) {
  if (!nlohmann::json::accept(json)) return E_INVALIDARG;
  Deliver(json);
  return S_OK;
}

void WebMessages::PostString(const std::string& text) {
  Deliver(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void WebMessages::Deliver(const std::string& json) {
  // The top document's main world is where evaluate runs by default; JSON
  // is an expression there (line and paragraph separators included).
  session_.Send("Runtime.evaluate",
                {{"expression", std::string("globalThis.") + kDeliver + "?.(" + json + ")"}, {"silent", true}});
}

}  // namespace engine::loader
