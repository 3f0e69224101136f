#pragma once
// Closes the main form when the process receives SIGINT, SIGTERM or SIGHUP, so a
// program without a display (or one stopped from a terminal) shuts down the
// same way as when its window is closed.

#include <atomic>
#include <csignal>
#include <thread>

class TerminationSignals {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP on the calling thread; create this before any
  // other thread so that every thread inherits the mask.
  TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
  // Stops watching and restores the previous signal mask.
  ~TerminationSignals();

  // From now on a signal posts "close the main form" to the calling thread's
  // message loop.
  void CloseMainFormOnSignal();

 private:
  sigset_t previous_{};
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};
