#include "vcl/classes/thread.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "runtime/window/messages.h"
#include "vcl/classes/thread_sync_internal.h"

VUV_REGISTER_CLASS(TThread) {}

namespace {

thread_local TThread* currentThread = nullptr;

class TAnonymousThread : public TThread {
 public:
  explicit TAnonymousThread(std::function<void()> proc) : TThread(true), proc_(std::move(proc)) {
    SetFreeOnTerminate(true);
  }

 protected:
  void Execute() override { proc_(); }

 private:
  std::function<void()> proc_;
};

}  // namespace

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  const bool onOwnThread = GetCurrentThreadId() == FThreadID.load() && FStarted;
  if (FStarted && !onOwnThread && !FFinished) {
    Terminate();
    // The worker may be waiting in Synchronize; the wait serves it on the main thread.
    while (!FFinished) {
      try {
        WaitUntilFinished();
      } catch (...) {
        // A queued call failed while we served the main thread; keep waiting.
      }
    }
  }
  std::lock_guard lock(FJoinMutex);
  if (FThread.joinable()) {
    if (onOwnThread) FThread.detach();
    else FThread.join();
  }
  RemoveQueuedEvents(this);
}

void TThread::AfterConstruction() {
  TObject::AfterConstruction();
  if (!FCreateSuspended && !FStarted) StartThread();
}

void TThread::Start() {
  if (FStarted) throw EThread(u"Cannot call Start on a running or finished thread");
  StartThread();
}

namespace {

// The hand-over between Start and the new thread. Shared, because either side
// may be the last to let go of it.
struct StartGate {
  std::mutex mutex;
  std::condition_variable signal;
  bool stored = false;   // the std::thread object is in place
  bool running = false;  // the new thread has recorded its id
};

}  // namespace

void TThread::StartThread() {
  FStarted = true;
  auto gate = std::make_shared<StartGate>();
  try {
    FThread = std::thread([this, gate] {
      std::unique_lock lock(gate->mutex);
      // A thread that frees itself must not finish before FThread is assigned.
      gate->signal.wait(lock, [&] { return gate->stored; });
      FThreadID = GetCurrentThreadId();
      gate->running = true;
      gate->signal.notify_all();
      lock.unlock();
      ThreadProc();
    });
  } catch (const std::system_error& e) {
    FStarted = false;
    throw EThread(u"Cannot create a thread: " + runtime::FromUtf8(e.what()));
  }
  std::unique_lock lock(gate->mutex);
  gate->stored = true;
  gate->signal.notify_all();
  // ThreadID is known when Start returns.
  gate->signal.wait(lock, [&] { return gate->running; });
}

void TThread::ThreadProc() {
  currentThread = this;
  try {
    if (!FTerminated) Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  const bool freeThread = FFreeOnTerminate;
  try {
    DoTerminate();
  } catch (...) {
    if (!FFatalException) FFatalException = std::current_exception();
  }
  {
    std::lock_guard lock(vcl::detail::SyncMutex());
    FFinished = true;
  }
  vcl::detail::SyncSignal().notify_all();
  currentThread = nullptr;
  // Nothing of the object may be touched after this unless we free it: a
  // waiter may free it as soon as Finished is set.
  if (freeThread) delete this;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Terminate() {
  FTerminated = true;
  TerminatedSet();
}

int TThread::WaitFor() {
  if (!FStarted && !FCreateSuspended) StartThread();
  if (!FStarted) throw EThread(u"Cannot wait for a thread that was never started");
  if (FFreeOnTerminate) throw EThread(u"Cannot wait for a thread that frees itself on termination");
  if (GetCurrentThreadId() == FThreadID.load()) throw EThread(u"A thread cannot wait for itself");
  WaitUntilFinished();
  std::lock_guard lock(FJoinMutex);  // two waiters must not both join
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}

void TThread::WaitUntilFinished() {
  auto& mutex = vcl::detail::SyncMutex();
  auto& signal = vcl::detail::SyncSignal();
  if (GetCurrentThreadId() == MainThreadID()) {
    // The worker may need the main thread (Synchronize, OnTerminate) before it can finish.
    for (;;) {
      {
        std::unique_lock lock(mutex);
        signal.wait(lock, [&] { return FFinished.load() || vcl::detail::SyncPendingLocked(); });
        if (FFinished) return;
      }
      CheckSynchronize();
    }
  }
  std::unique_lock lock(mutex);
  signal.wait(lock, [&] { return FFinished.load(); });
}

TThread* TThread::CurrentThread() { return currentThread; }

TThread* TThread::CreateAnonymousThread(std::function<void()> Proc) {
  if (!Proc) throw EArgumentException(u"An anonymous thread needs a procedure");
  return new TAnonymousThread(std::move(Proc));
}
