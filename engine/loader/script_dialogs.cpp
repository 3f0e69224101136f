/*
 * Answers each dialog the page opens, in one pass through OnOpening. The defaultsOn_ switch is
 * read afresh for each dialog and picks AskPerson or AskHost; both return an Answer synchronously,
 * which goes back to the browser as Page.handleJavaScriptDialog. The open_ flag spans the whole
 * exchange, from the event until the browser responds to that command.
 */
#include "engine/loader/script_dialogs.h"

#include <string_view>
#include <utility>

#include "engine/loader/event_args.h"
#include "runtime/text/ustring.h"
#include "runtime/window/window_backend.h"

namespace engine::loader {

namespace {

// A type not listed here is treated as an alert.
COREWEBVIEW2_SCRIPT_DIALOG_KIND KindOf(const std::string& type) {
  if (type == "confirm") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
  if (type == "prompt") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
  if (type == "beforeunload") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
  return COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
}

}  // namespace

ScriptDialogs::ScriptDialogs(PageSession& session, PageEvents& events, DefaultsOn defaultsOn)
    : session_(session),
      events_(events),
      defaultsOn_(std::move(defaultsOn)),
      opening_(session.OnAtOnce("Page.javascriptDialogOpening", [this](const nlohmann::json& params) { OnOpening(params); })) {}

std::string ScriptDialogs::OriginOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return {};
  const std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return {};
  // An address may go straight from host to query or fragment, so those end the authority too.
  // Cutting here first also keeps an "@" later in the address from being taken for the one before
  // the host.
  const auto end = url.find_first_of("/?#", scheme + 3);
  std::string authority = url.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
  // Whoever's name and password stand before the host are not the origin.
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return {};
  return name + "://" + authority;
}

void ScriptDialogs::OnOpening(const nlohmann::json& params) {
  // Set before asking, because a message box does not return until the person has answered, and
  // open() must report the dialog meanwhile.
  open_ = true;
  const Answer answer = defaultsOn_() ? AskPerson(params) : AskHost(params);
  nlohmann::json reply{{"accept", answer.accept}};
  if (params.value("type", std::string()) == "prompt" && answer.accept) reply["promptText"] = answer.promptText;
  // The flag falls on any response, whether or not the command succeeded.
  session_.Send("Page.handleJavaScriptDialog", std::move(reply), [this](const PageSession::Response&) { open_ = false; });
}

ScriptDialogs::Answer ScriptDialogs::AskHost(const nlohmann::json& params) {
  const std::string type = params.value("type", std::string());
  ComPtr<ScriptDialogOpeningArgs> args(new ScriptDialogOpeningArgs(
      params.value("url", std::string()), KindOf(type), params.value("message", std::string()),
      params.value("defaultPrompt", std::string())));
  // The answer is read as soon as Raise returns, so it reflects what the handlers set during the
  // call.
  events_.scriptDialogOpening.Raise(events_.sender, args.Get());
  // Unanswered, a dialog is dismissed.
  return Answer{args->accepted(), args->resultText()};
}

ScriptDialogs::Answer ScriptDialogs::AskPerson(const nlohmann::json& params) {
  const COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = KindOf(params.value("type", std::string()));
  // Where nobody could answer, the page is answered at once as a person who
  // dismisses the dialog would be; leaving a page is let through, so that a
  // program can always close.
  if (std::string_view(runtime::CurrentWindowBackend().Name()) == "headless") {
    return Answer{kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, {}};
  }
  const String message = runtime::FromUtf8(params.value("message", std::string()));
  const std::string origin = OriginOf(params.value("url", std::string()));
  // Whose question it is, as a person needs to know before answering.
  const String caption = runtime::FromUtf8(origin.empty() ? "This page says" : origin + " says");
  // The owner window may have been destroyed since SetOwner; the box is then shown without one.
  const HWND owner = owner_ != 0 && IsWindow(owner_) ? owner_ : 0;
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OK);
      // An alert has only one outcome, so the box's result is ignored.
      return Answer{true, {}};
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      return Answer{MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK, {}};
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
      return Answer{MessageBoxW(owner, u"Leave this page? Changes you made may not be saved.", caption.c_str(),
                                MB_OKCANCEL | MB_ICONQUESTION) == IDOK,
                    {}};
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT: {
      String value = runtime::FromUtf8(params.value("defaultPrompt", std::string()));
      const bool ok = InputBoxW(owner, message.c_str(), caption.c_str(), &value) == IDOK;
      // Text typed before cancelling is dropped.
      return Answer{ok, ok ? runtime::ToUtf8(value) : std::string()};
    }
  }
  return Answer{};
}

}  // namespace engine::loader
