#pragma once
// TThread: a worker thread over std::thread, with calls synchronized to the
// main thread.
//
// The main thread is the thread that loaded the library (ran its static
// initialization, which is the process's first thread for a program linked
// with it), until vcl::SetMainThread() names the calling thread instead;
// TApplication::Initialize does so for the thread that runs the message loop.
//
// Synchronize and Queue hand a call to the main thread: it runs from the main
// thread's message loop (a task posted with runtime::PostTask) or from
// CheckSynchronize, whichever comes first, and exactly once.
//
// A thread created with CreateSuspended = false starts once it is fully
// constructed: C++ runs nothing after the most derived constructor, so it
// starts in AfterConstruction (which the framework's factories call), or at
// the first Start or WaitFor, whichever comes first.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/com/types.h"
#include "vcl/classes/events.h"
#include "vcl/system/object.h"

using TThreadMethod = std::function<void()>;

class TThread : public TObject {
  VUV_CLASS(TThread, TObject)

 public:
  explicit TThread(bool CreateSuspended);
  // A thread still running is told to terminate and waited for.
  ~TThread() override;

  void AfterConstruction() override;
  // Starts a thread created suspended. Raises EThread when it already runs or ran.
  void Start();
  // Sets Terminated; Execute is expected to look at it and return.
  void Terminate();
  // Waits for Execute to end (running synchronized calls meanwhile when called
  // on the main thread) and returns ReturnValue. Raises EThread for a thread
  // that was never started, one that frees itself, or a wait on itself.
  int WaitFor();

  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const { return FFinished.load(); }
  bool Started() const { return FStarted.load(); }
  bool Suspended() const { return !Started(); }
  // The runtime's id of the worker thread; 0 until it started.
  DWORD ThreadID() const { return FThreadID.load(); }
  int ReturnValue() const { return FReturnValue.load(); }
  // Frees the object on its own thread once Execute and OnTerminate are done.
  bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
  // What Execute raised, kept instead of ending the process; null when nothing.
  std::exception_ptr FatalException() const { return FFatalException; }

  // Runs on the main thread after Execute, before Finished turns true.
  TNotifyEvent OnTerminate;

  // Runs Method on the main thread and waits for it; an exception it raises
  // is raised again here. On the main thread itself the call runs at once.
  void Synchronize(TThreadMethod Method) { Synchronize(this, std::move(Method)); }
  static void Synchronize(TThread* AThread, TThreadMethod Method);
  // Hands Method to the main thread without waiting (on the main thread it
  // runs at once). A queued call of a thread that is freed first is dropped.
  void Queue(TThreadMethod Method) { Queue(this, std::move(Method)); }
  static void Queue(TThread* AThread, TThreadMethod Method);
  static void RemoveQueuedEvents(TThread* AThread);

  // The TThread whose Execute runs on the calling thread; null elsewhere.
  static TThread* CurrentThread();
  // A suspended thread that runs Proc and frees itself.
  static TThread* CreateAnonymousThread(std::function<void()> Proc);

 protected:
  virtual void Execute() = 0;
  // Calls OnTerminate through Synchronize.
  virtual void DoTerminate();
  // Runs on the thread that called Terminate.
  virtual void TerminatedSet() {}
  void SetReturnValue(int Value) { FReturnValue = Value; }

 private:
  void StartThread();
  void ThreadProc();
  // Waits for Finished, serving synchronized calls when on the main thread.
  void WaitUntilFinished();

  std::thread FThread;
  std::mutex FJoinMutex;
  bool FCreateSuspended;
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<DWORD> FThreadID{0};
  std::atomic<int> FReturnValue{0};
  std::exception_ptr FFatalException;
};

// The main thread's runtime id.
DWORD MainThreadID();

// Runs the synchronized and queued calls that wait for the main thread; true
// when it ran any. With Timeout (ms) > 0 it first waits that long for a call
// to arrive. A queued call that raises stops the run and the exception goes
// on to the caller; the calls after it stay queued. Raises EThread on any
// other thread than the main one.
bool CheckSynchronize(int Timeout = 0);

namespace vcl {

// Makes the calling thread the main thread and gives it a message queue so
// that synchronized calls reach its loop.
void SetMainThread();

}  // namespace vcl
