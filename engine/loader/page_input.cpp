/*
 * Passes input on to the page and takes reports back through script bindings. With `ownClipboard`,
 * input goes through the clipboard bridge, which sends its commands on this same session; without
 * it, or after Clear, Dispatch sends straight to the session.
 */
#include "engine/loader/page_input.h"

#include <utility>

#include "engine/loader/page_scripts.h"

namespace engine::loader {

PageInput::PageInput(PageSession& session, bool ownClipboard)
    : session_(session),
      cursor_(session.OnBinding(kCursorBinding, [this](const nlohmann::json& params) { OnCursor(params); })) {
  session.AddDocumentScript(kCursorBinding, CursorReporterScript());
  if (!ownClipboard) return;
  clipboard_ = std::make_unique<ClipboardBridge>(
      [this](const std::string& method, nlohmann::json params, std::function<void(bool)> done) {
        session_.Send(method, std::move(params), [done = std::move(done)](const PageSession::Response& response) {
          if (done) done(response.ok());
        });
      });
  copied_ = session.OnBinding(kClipboardBinding, [this](const nlohmann::json& params) {
    // The registration outlasts the bridge: a copy reported after Clear finds none and is dropped.
    if (clipboard_) clipboard_->Copied(params.value("payload", std::string()));
  });
  session.AddDocumentScript(kClipboardBinding, ClipboardReporterScript());
}

void PageInput::Dispatch(const std::string& method, nlohmann::json params) {
  if (clipboard_) return clipboard_->Dispatch(method, std::move(params));
  session_.Send(method, std::move(params));
}

void PageInput::OnCursor(const nlohmann::json& params) {
  if (!cursorHandler_) return;
  // Any script of the page can call the binding: only a cursor's name passes.
  const std::string cursor = params.value("payload", std::string());
  // "ew-resize" passes; an empty name, one with a capital, digit or bracket, or one of 33 letters
  // is dropped without a call to the handler.
  const bool plain = !cursor.empty() && cursor.size() <= 32 &&
                     cursor.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
  if (plain) cursorHandler_(cursor);
}

void PageInput::Clear() {
  clipboard_.reset();
  cursorHandler_ = nullptr;
}

}  // namespace engine::loader
