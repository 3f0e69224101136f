#pragma once
// The host's own DevTools session on the page: a second flat session on the
// same target, so what the host enables, disables or intercepts there
// (Fetch.enable, Runtime.disable, Page.disable) leaves the engine's session
// and its work alone. The host's methods go there, and its event receivers
// hear that session's events.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/lifetime.h"
#include "engine/public/webview2.h"

namespace engine::loader {

class HostDevTools {
 public:
  explicit HostDevTools(engine::devtools::DevToolsConnection* connection);
  HostDevTools(const HostDevTools&) = delete;
  HostDevTools& operator=(const HostDevTools&) = delete;
  ~HostDevTools();

  // Opens the session on the page; `done` runs once, with S_OK or the failure.
  void Attach(const std::string& targetId, std::function<void(HRESULT)> done);
  const std::string& sessionId() const { return sessionId_; }

  // The host's completion runs even when the view is gone by then.
  void Call(const std::string& method, nlohmann::json params,
            ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> done);

 private:
  engine::devtools::DevToolsConnection* connection_;
  std::string sessionId_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
