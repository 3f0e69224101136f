/*
 * Turns termination signals into an ordinary close of the main form. The constructor blocks the
 * signals, so they stay pending until the watcher thread collects them and posts a task to the
 * message loop's thread; the watcher itself touches no form.
 */
#include "vcl/forms/termination_signals.h"

#include <pthread.h>

#include <ctime>

#include "runtime/window/messages.h"
#include "vcl/forms/application.h"

namespace {
sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The terminal that started the program went away.
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

TerminationSignals::TerminationSignals() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminationSignals::~TerminationSignals() {
  stop_ = true;
  if (watcher_.joinable()) watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void TerminationSignals::CloseMainFormOnSignal() {
  if (watcher_.joinable()) return;
  const DWORD loopThread = GetCurrentThreadId();
  watcher_ = std::thread([this, loopThread] {
    const sigset_t set = TerminationSet();
    const timespec poll{0, 200 * 1000 * 1000};
    while (!stop_) {
      // Times out after 200 ms so that stop_ is seen and the destructor's join can end.
      if (sigtimedwait(&set, nullptr, &poll) < 0) continue;
      runtime::PostTask(loopThread, [] {
        TApplication* app = Application();
        if (TCustomForm* form = app->MainForm()) form->Close();
        else app->Terminate();
      });
    }
  });
}
