/*
 * Passes input events to the page in order while watching for clipboard keys. A paste key stops
 * the flow: it and later events are held until the display's text has been fetched and a script
 * has put it on the browser's clipboard, then they are released. A copy key passes straight
 * through but leaves a deadline, and a later report from the page reaches the display's clipboard
 * only by using one up.
 */
#include "engine/loader/clipboard_bridge.h"

#include "runtime/text/ustring.h"
#include "runtime/window/clipboard.h"

namespace engine::loader {

namespace {

// How long after a copy key the page's report is taken.
constexpr std::chrono::seconds kCopyReportWindow{2};

constexpr int kShift = 8;
constexpr int kControl = 2;
constexpr int kInsert = 0x2D;
constexpr int kDelete = 0x2E;

// Puts the text on the browser's clipboard as the page's own copy would,
// without the page's copy handlers hearing of it.
std::string PutOnBrowserClipboard(const std::string& text) {
  // Cancelling the event makes the browser take the text set here instead of the selection.
  // Stopping it in the capture phase also keeps it from the reporter script's listeners, so pasted
  // text is not reported back as a copy. The JSON dump quotes the text as a script literal.
  return "((text) => {"
         "  const put = event => {"
         "    event.stopImmediatePropagation();"
         "    event.preventDefault();"
         "    event.clipboardData.setData('text/plain', text);"
         "  };"
         "  addEventListener('copy', put, true);"
         "  try { document.execCommand('copy'); } finally { removeEventListener('copy', put, true); }"
         "})(" +
         nlohmann::json(text).dump() + ")";
}

}  // namespace

const char* ClipboardReporterScript() {
  return R"JS((() => {
  const report = globalThis.__vuvEngineClipboard;
  if (typeof report !== "function") return;
  const copied = event => {
    if (!event.isTrusted) return;
    let text = "";
    const field = document.activeElement;
    if (event.defaultPrevented) {
      text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    } else if (field instanceof HTMLTextAreaElement ||
               (field instanceof HTMLInputElement && field.type !== "password" && field.selectionStart !== null)) {
      text = field.value.slice(field.selectionStart, field.selectionEnd);
    } else if (!(field instanceof HTMLInputElement)) {
      text = String(getSelection());
    }
    if (text) report(text);
  };
  addEventListener("copy", copied);
  addEventListener("cut", copied);
})();)JS";
}

void ClipboardBridge::Dispatch(const std::string& method, nlohmann::json params) {
  if (pasting_) {
    held_.emplace_back(method, std::move(params));
    return;
  }
  const bool keyDown = method == "Input.dispatchKeyEvent" && params.value("type", std::string()) == "rawKeyDown";
  const int modifiers = params.value("modifiers", 0);
  const int key = params.value("windowsVirtualKeyCode", 0);
  // Compared whole, not as a bit: Control with Shift (2 + 8 = 10) matches neither, so such a key
  // passes as ordinary input.
  const bool control = modifiers == kControl;
  const bool shift = modifiers == kShift;
  const bool paste = keyDown && ((control && key == 'V') || (shift && key == kInsert));
  const bool copy = keyDown && ((control && (key == 'C' || key == 'X' || key == kInsert)) || (shift && key == kDelete));
  // Noted before the key is sent, so the deadline is in place when the report comes.
  if (copy) copiesAsked_.push_back(std::chrono::steady_clock::now() + kCopyReportWindow);
  if (!paste) {
    send_(method, std::move(params), {});
    return;
  }
  // Set, and the key queued, before the text is asked for: Pasted() relies on the paste key being
  // at the front.
  pasting_ = true;
  held_.emplace_back(method, std::move(params));
  RequestClipboardText([token = std::weak_ptr<int>(alive_), this](const String& text) {
    // The bridge may be gone when the answer comes; the token is checked before any member is
    // touched.
    if (token.expired()) return;
    send_("Runtime.evaluate", {{"expression", PutOnBrowserClipboard(runtime::ToUtf8(text))}, {"userGesture", true}},
          [token, this](bool) {
            // Runs whether or not the script succeeded, otherwise held input would never be
            // released.
            if (!token.expired()) Pasted();
          });
  });
}

void ClipboardBridge::Pasted() {
  pasting_ = false;
  // Taken out first, because Dispatch() below may start filling held_ again.
  auto waiting = std::move(held_);
  held_.clear();
  auto [method, params] = std::move(waiting.front());
  waiting.pop_front();
  // Sent directly: through Dispatch() the same key would start another paste.
  send_(method, std::move(params), {});
  // What came meanwhile goes on in order; another paste key holds the rest again.
  for (auto& [next, nextParams] : waiting) Dispatch(next, std::move(nextParams));
}

void ClipboardBridge::Copied(const std::string& text) {
  // Reports come in the order of their keys, but may come after the next key.
  const auto now = std::chrono::steady_clock::now();
  while (!copiesAsked_.empty() && copiesAsked_.front() < now) copiesAsked_.pop_front();
  if (copiesAsked_.empty()) return;
  copiesAsked_.pop_front();
  SetClipboardText(runtime::FromUtf8(text));
}

}  // namespace engine::loader
