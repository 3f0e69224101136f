#pragma once
// A browser that only makes frames keeps a clipboard of its own, which no
// other program on the display sees. The page's clipboard keys are carried
// over to the display's clipboard: before a paste key the display's text is
// put on the browser's clipboard (later input waits meanwhile), and what the
// page copies or cuts after a copy key is put on the display's.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace engine::loader {

// The binding through which each document reports text it copied or cut.
inline constexpr const char* kClipboardBinding = "__vuvEngineClipboard";

// Reports the text a copy or cut of the user's puts on the clipboard: what
// the page set itself, else the selection of the focused field, else the
// document's selection; never a password field's.
const char* ClipboardReporterScript();

class ClipboardBridge {
 public:
  // Sends a command to the page's session; `done` (may be empty) hears
  // whether it succeeded.
  using Send = std::function<void(const std::string& method, nlohmann::json params, std::function<void(bool)> done)>;

  explicit ClipboardBridge(Send send) : send_(std::move(send)) {}
  ClipboardBridge(const ClipboardBridge&) = delete;
  ClipboardBridge& operator=(const ClipboardBridge&) = delete;

  // An input event for the page: sent on, in order.
  void Dispatch(const std::string& method, nlohmann::json params);
  // The page reported copied text: put on the display's clipboard when a
  // copy key asked for it a moment ago (any script may call the binding).
  void Copied(const std::string& text);

 private:
  void Pasted();

  Send send_;
  std::deque<std::pair<std::string, nlohmann::json>> held_;  // the paste key first
  bool pasting_ = false;
  // Until when each copy key still waiting for its report takes it.
  std::deque<std::chrono::steady_clock::time_point> copiesAsked_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine::loader
