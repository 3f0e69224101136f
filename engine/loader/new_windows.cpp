/*
 * Turns a page's wish for a new window into a host event and acts on the answer. The protocol's
 * event and direct callers both go through Request, which raises the event synchronously and then
 * reads the host's decision from the arguments.
 */
#include "engine/loader/new_windows.h"

#include <algorithm>
#include <utility>

#include "engine/loader/event_args.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace engine::loader {

NewWindows::NewWindows(PageSession& session, PageEvents& events, Environment& environment)
    : events_(events),
      environment_(environment),
      opening_(session.On("Page.windowOpen", [this](const nlohmann::json& params) { OnWindowOpen(params); })) {}

void NewWindows::OnWindowOpen(const nlohmann::json& params) {
  Request(params.value("url", std::string()), params.value("userGesture", false));
}

void NewWindows::Request(const std::string& url, bool userInitiated) {
  ComPtr<NewWindowRequestedArgs> args(new NewWindowRequestedArgs(url, userInitiated));
  events_.newWindowRequested.Raise(events_.sender, args.Get());
  // A view given by the host wins over the handled mark and needs no user gesture.
  if (const ComPtr<ICoreWebView2>& taker = args->newWindow()) {
    taker->Navigate(runtime::FromUtf8(url).c_str());
    return;
  }
  if (args->handled() || !userInitiated) return;
  Open(url);
}

void NewWindows::Open(const std::string& url) {
  windows_.push_back(std::make_unique<PageWindow>(environment_, url, [this](PageWindow* window) { Drop(window); }));
}

void NewWindows::Drop(PageWindow* window) {
  // Asked from the window's own procedure or the page's event: destroyed
  // once that has returned.
  runtime::PostTask(GetCurrentThreadId(), lifetime_.Guard([this, window] {
    // The pointer is compared, not followed, so a window that Clear has already destroyed simply
    // finds no match.
    std::erase_if(windows_, [window](const std::unique_ptr<PageWindow>& held) { return held.get() == window; });
  }));
}

void NewWindows::Clear() { windows_.clear(); }

}  // namespace engine::loader
