/*
 * Opens a session of its own on a page's target and sends the host's protocol calls through it,
 * turning each answer into an HRESULT and JSON text. Attach has to succeed before Call, which uses
 * whatever session id is stored at that moment.
 */
#include "engine/loader/host_devtools.h"

#include <utility>

#include "engine/loader/page_session.h"
#include "runtime/text/ustring.h"

namespace engine::loader {

using engine::devtools::CommandResponse;

HostDevTools::HostDevTools(engine::devtools::DevToolsConnection* connection) : connection_(connection) {}

HostDevTools::~HostDevTools() { lifetime_.End(); }

// The answer is guarded by lifetime_, so `done` never runs if this object goes first.
void HostDevTools::Attach(const std::string& targetId, std::function<void(HRESULT)> done) {
  connection_->SendCommand("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, {},
                           lifetime_.Guard([this, done = std::move(done)](const CommandResponse& attached) {
                             if (!attached.ok()) {
                               return done(FailureOf(attached));
                             }
                             sessionId_ = attached.result.value("sessionId", std::string());
                             done(S_OK);
                           }));
}

void HostDevTools::Call(const std::string& method, nlohmann::json params,
                        ComPtr<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> done) {
  // Captures the handler but not `this`, so the answer can arrive after this object is destroyed.
  connection_->SendCommand(method, std::move(params), sessionId_, [done = std::move(done)](const CommandResponse& response) {
    if (!done) return;
    HRESULT result = S_OK;
    std::string json;
    if (response.ok()) {
      // `replace` turns invalid UTF-8 into U+FFFD; the default strict mode would throw here,
      // outside the try, before the handler is invoked.
      json = response.result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      result = FailureOf(response);
      const nlohmann::json error{{"code", response.error->code}, {"message", response.error->message}};
      json = error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    const std::u16string text = runtime::FromUtf8(json);
    try {
      done->Invoke(result, text.c_str());
    } catch (...) {
      // The host's failure stays on the host's side.
    }
  });
}

}  // namespace engine::loader
