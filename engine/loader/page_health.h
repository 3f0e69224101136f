#pragma once
// Whether the page's renderer still serves it: ProcessFailed when it exited
// (the view is unusable from then on: later calls fail at once instead of
// waiting for a page that is gone) and when its main thread stops answering
// for kUnresponsiveAfter (once per hang; the page may come back). A page
// showing a script dialog waits for a person, not hangs, and is not probed.

#include <chrono>
#include <functional>

#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class PageHealth {
 public:
  using Waiting = std::function<bool()>;

  // `waitingForPerson` tells whether a dialog of the page is open.
  PageHealth(PageSession& session, PageEvents& events, Waiting waitingForPerson);
  PageHealth(const PageHealth&) = delete;
  PageHealth& operator=(const PageHealth&) = delete;

  static constexpr std::chrono::seconds kUnresponsiveAfter{10};

  // From the environment's ticker: probes the page's main thread.
  void Check();
  bool rendererGone() const { return rendererGone_; }

 private:
  void Raise(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

  PageSession& session_;
  PageEvents& events_;
  Waiting waitingForPerson_;
  bool rendererGone_ = false;
  bool probing_ = false;
  bool reported_ = false;
  std::chrono::steady_clock::time_point probeSent_;
  PageSession::Registration crashed_;
};

}  // namespace engine::loader
