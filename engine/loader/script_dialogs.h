#pragma once
// The page's alert, confirm, prompt and "leave this page?" dialogs. The page
// waits, and every script and navigation with it, until the dialog is
// answered, so each one is answered: by the host through ScriptDialogOpening
// when the engine's own dialogs are off, else by the engine's own dialog,
// modal to the view's top-level window on a display; where nobody could
// answer (no display) at once, as a person who dismisses it would.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"
#include "runtime/window/window.h"

namespace engine::loader {

class ScriptDialogs {
 public:
  // Whether the engine answers dialogs itself (the settings' switch).
  using DefaultsOn = std::function<bool()>;

  ScriptDialogs(PageSession& session, PageEvents& events, DefaultsOn defaultsOn);
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  // The window the engine's own dialogs are modal to; 0: none.
  void SetOwner(HWND owner) { owner_ = owner; }

  // "https://example.org:8080" for an address; empty when it has no origin
  // of its own (about:, data:, file:).
  static std::string OriginOf(const std::string& url);

  // Whether a dialog waits for its answer now.
  bool open() const { return open_; }

 private:
  struct Answer {
    bool accept = false;
    std::string promptText;
  };
  void OnOpening(const nlohmann::json& params);
  Answer AskHost(const nlohmann::json& params);
  Answer AskPerson(const nlohmann::json& params);

  PageSession& session_;
  PageEvents& events_;
  DefaultsOn defaultsOn_;
  HWND owner_ = 0;
  bool open_ = false;
  PageSession::Registration opening_;
};

}  // namespace engine::loader
