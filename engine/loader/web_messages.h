#pragma once
// Web messages between the host and the top document: the page's
// window.chrome.webview.postMessage(value) raises WebMessageReceived with the
// value as JSON, and the host's posts reach the page's
// window.chrome.webview.addEventListener('message', ...) listeners as
// event.data. Only the top document's own scripts post: the binding the
// page's side uses is in every frame, so the engine checks where each call
// came from.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

// The binding the page's postMessage calls with the value as JSON.
inline constexpr const char* kWebMessageBinding = "__vuvEngineWebMessage";

class WebMessages {
 public:
  using SourceOf = std::function<std::string()>;

  // `source` gives the top document's address, a message's Source.
  WebMessages(PageSession& session, PageEvents& events, SourceOf source);
  WebMessages(const WebMessages&) = delete;
  WebMessages& operator=(const WebMessages&) = delete;

  // E_INVALIDARG when `json` is not JSON.
  HRESULT PostJson(const std::string& json);
  void PostString(const std::string& text);

 private:
  void OnPosted(const nlohmann::json& params);
  void Deliver(const std::string& json);

  PageSession& session_;
  PageEvents& events_;
  SourceOf source_;
  PageSession::Registration posted_;
};

}  // namespace engine::loader
