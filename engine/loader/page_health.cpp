/*
 * Watches the renderer in two ways: a crash event raises ProcessFailed at once, while Check,
 * called repeatedly, sends a trivial script and times its answer. One probe is in flight at a
 * time, and its answer, even an error, ends the hang and lets a later Check send the next.
 */
#include "engine/loader/page_health.h"

#include <utility>

#include "engine/loader/event_args.h"

namespace engine::loader {

PageHealth::PageHealth(PageSession& session, PageEvents& events, Waiting waitingForPerson)
    : session_(session),
      events_(events),
      waitingForPerson_(std::move(waitingForPerson)),
      crashed_(session.On("Inspector.targetCrashed", [this](const nlohmann::json&) {
        rendererGone_ = true;
        Raise(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      })) {
  session.AddSetup("Inspector.enable", nlohmann::json::object());
}

void PageHealth::Check() {
  if (rendererGone_ || session_.closed() || session_.id().empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (waitingForPerson_()) {
    // The time a dialog waits for its answer does not count.
    probeSent_ = now;
    return;
  }
  if (probing_) {
    // For a probe sent at 0 s, a Check at 9 s does nothing and one at 10 s raises the event;
    // reported_ then keeps later ones quiet.
    if (!reported_ && now - probeSent_ >= kUnresponsiveAfter) {
      reported_ = true;
      Raise(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    }
    return;
  }
  probing_ = true;
  probeSent_ = now;
  // Answered once the page's main thread runs it.
  session_.Send("Runtime.evaluate", {{"expression", "0"}, {"silent", true}}, [this](const PageSession::Response&) {
    probing_ = false;
    reported_ = false;
  });
}

void PageHealth::Raise(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  ComPtr<ProcessFailedArgs> args(new ProcessFailedArgs(kind));
  events_.processFailed.Raise(events_.sender, args.Get());
}

}  // namespace engine::loader
