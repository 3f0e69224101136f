/*
 * Exercises TThread with real threads while the test's own thread plays the main thread. Most
 * workers are created suspended, so a test can attach handlers and flags before Start. Calls a
 * worker hands over through Synchronize or Queue, and OnTerminate, run on the main thread, so a
 * test has to serve them: by pumping messages, by polling CheckSynchronize, or inside WaitFor or
 * the destructor. Results are read once the worker has finished or through atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/window/messages.h"
#include "vcl/classes/thread.h"

namespace {

using namespace std::chrono_literals;
// Bounds the polling loops, so a lost wake-up fails a test instead of hanging it. Direct WaitFor
// calls are not covered by it.
constexpr auto kDeadline = 5s;

// A thread whose Execute is a lambda, for tests that need the TThread API itself.
class TLambdaThread : public TThread {
 public:
  // The base is constructed before body_, so the thread must not run during the base constructor.
  // StartRulesAreEnforced pins down when an unsuspended thread starts.
  TLambdaThread(bool suspended, std::function<void(TLambdaThread&)> body)
      : TThread(suspended), body_(std::move(body)) {}
  // Runs ahead of the base destructor, so the flag says that destruction has begun, not that it is
  // complete.
  ~TLambdaThread() override { if (destroyed) *destroyed = true; }

  using TThread::SetReturnValue;
  // Set it before Start, and let the flag outlive the thread. Null means nobody wants the report.
  std::atomic<bool>* destroyed = nullptr;

 protected:
  // An exception that leaves body_ passes through here to TThread, which keeps it for
  // FatalException.
  void Execute() override { body_(*this); }

 private:
  std::function<void(TLambdaThread&)> body_;
};

class ThreadTest : public ::testing::Test {
 protected:
  // GoogleTest runs SetUp and the test body on one thread, so the test body counts as the main
  // thread.
  void SetUp() override { vcl::SetMainThread(); }

  // Runs the message loop only (no CheckSynchronize) until done() or the deadline.
  static bool PumpMessagesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    // done() is asked before the clock, so a condition that already holds succeeds whatever the
    // time.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      WaitMessageTimeout(10);
      MSG msg;
      while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
  }

  // Serves neither messages nor synchronized calls. A condition that depends on the main thread's
  // work must call CheckSynchronize itself.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(ThreadTest, SynchronizeRunsOnTheMainThreadFromItsMessageLoop) {
  const DWORD mainId = GetCurrentThreadId();
  ASSERT_EQ(MainThreadID(), mainId);
  // Plain variables suffice: ranOn is written on the main thread, the other two by the worker
  // before Finished() is seen.
  DWORD ranOn = 0;
  int seenAfterSync = 0;
  bool errorCameBack = false;
  TLambdaThread worker(true, [&](TLambdaThread& self) {
    int value = 0;
    self.Synchronize([&] {
      ranOn = GetCurrentThreadId();
      value = 42;
    });
    // Synchronize waited: the main thread's write is visible here.
    seenAfterSync = value;
    // The exception is thrown on the main thread but comes out of Synchronize on the worker.
    // Because it is caught there, FatalException stays null below.
    try {
      self.Synchronize([] { throw EConvertError(u"from main"); });
    } catch (const EConvertError& e) {
      errorCameBack = e.Message() == u"from main";
    }
  });
  worker.Start();
  ASSERT_TRUE(PumpMessagesUntil([&] { return worker.Finished(); }));
  EXPECT_EQ(ranOn, mainId);
  EXPECT_NE(worker.ThreadID(), mainId);
  EXPECT_EQ(seenAfterSync, 42);
  EXPECT_TRUE(errorCameBack);
  EXPECT_EQ(worker.FatalException(), nullptr);
}

// The blocking call 2 must not overtake call 1, which was queued earlier. The vector needs no
// lock, since its elements are added on the main thread alone.
TEST_F(ThreadTest, CheckSynchronizeServesALoopThatOnlyPolls) {
  std::vector<int> order;
  TLambdaThread worker(true, [&](TLambdaThread& self) {
    TThread::Queue(&self, [&] { order.push_back(1); });
    self.Synchronize([&] { order.push_back(2); });
    self.Queue([&] { order.push_back(3); });
  });
  worker.Start();
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  // Finished() is not enough: the worker does not wait for call 3, which may still be pending when
  // Execute returns.
  while (!(worker.Finished() && order.size() == 3) && std::chrono::steady_clock::now() < until) {
    CheckSynchronize(10);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // With the queue drained there is nothing left to run, which the false result reports.
  EXPECT_FALSE(CheckSynchronize());

  // On the main thread both run at once.
  TThread::Synchronize(nullptr, [&] { order.push_back(4); });
  TThread::Queue(nullptr, [&] { order.push_back(5); });
  EXPECT_EQ(order.size(), 5u);
}

TEST_F(ThreadTest, OnTerminateRunsOnTheMainThreadAndWaitForReturnsTheValue) {
  const DWORD mainId = GetCurrentThreadId();
  DWORD terminateRanOn = 0;
  TObject* sender = nullptr;
  TLambdaThread worker(true, [](TLambdaThread& self) { self.SetReturnValue(7); });
  // Assigned while the worker is still suspended, so the handler is in place before Execute can
  // end.
  worker.OnTerminate = [&](TObject* s) {
    terminateRanOn = GetCurrentThreadId();
    sender = s;
  };
  worker.Start();
  // WaitFor on the main thread serves the OnTerminate call itself.
  EXPECT_EQ(worker.WaitFor(), 7);
  EXPECT_TRUE(worker.Finished());
  EXPECT_EQ(terminateRanOn, mainId);
  EXPECT_EQ(sender, &worker);
  EXPECT_EQ(worker.WaitFor(), 7);  // a second wait answers at once
}

// Here WaitFor blocks a third thread, so the OnTerminate call depends on the main thread's message
// loop.
TEST_F(ThreadTest, WaitForFromAnotherThreadWhileTheMainLoopServes) {
  DWORD terminateRanOn = 0;
  TLambdaThread worker(true, [](TLambdaThread& self) { self.SetReturnValue(3); });
  worker.OnTerminate = [&](TObject*) { terminateRanOn = GetCurrentThreadId(); };
  // -1 marks "no answer yet" and differs from the worker's return value 3.
  std::atomic<int> waited{-1};
  worker.Start();
  std::thread waiter([&] { waited = worker.WaitFor(); });
  // EXPECT rather than ASSERT, because an early return would destroy a joinable std::thread, which
  // calls std::terminate.
  EXPECT_TRUE(PumpMessagesUntil([&] { return waited.load() != -1; }));
  waiter.join();
  EXPECT_EQ(waited.load(), 3);
  EXPECT_EQ(terminateRanOn, GetCurrentThreadId());
}

TEST_F(ThreadTest, AnExceptionInExecuteIsKeptAsFatalException) {
  bool terminated = false;
  TLambdaThread worker(true, [](TLambdaThread&) { throw std::runtime_error("boom"); });
  worker.OnTerminate = [&](TObject*) { terminated = true; };
  worker.Start();
  worker.WaitFor();
  ASSERT_NE(worker.FatalException(), nullptr);
  EXPECT_TRUE(terminated);
  try {
    // FatalException holds an exception pointer. Rethrowing it shows that the original type and
    // text survived the change of thread.
    std::rethrow_exception(worker.FatalException());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }

  // Main-thread-only calls made on a worker fail there, not in the process.
  TLambdaThread misuse(true, [](TLambdaThread&) { CheckSynchronize(); });
  misuse.Start();
  misuse.WaitFor();
  EXPECT_NE(misuse.FatalException(), nullptr);
}

// Two cases: a worker that loops until told to stop, and one told to stop before it starts.
TEST_F(ThreadTest, TerminateEndsALoopingThreadAndTheDestructorWaits) {
  std::atomic<bool> destroyed{false};
  std::atomic<int> rounds{0};
  auto* worker = new TLambdaThread(true, [&](TLambdaThread& self) {
    while (!self.Terminated()) {
      ++rounds;
      // Needs the main thread every round: the destructor must keep serving it.
      self.Synchronize([] {});
    }
  });
  worker->destroyed = &destroyed;
  worker->Start();
  // Each round blocks in Synchronize, so the count passes 3 only if this condition serves the
  // calls while it polls.
  ASSERT_TRUE(WaitUntil([&] {
    CheckSynchronize();
    return rounds.load() > 3;
  }));
  delete worker;  // terminates and waits
  EXPECT_TRUE(destroyed);

  // A thread terminated before it starts skips Execute.
  bool executed = false;
  TLambdaThread early(true, [&](TLambdaThread&) { executed = true; });
  early.Terminate();
  early.Start();
  early.WaitFor();
  EXPECT_FALSE(executed);
}

// Start works once: it throws both after an earlier Start and after the thread has ended.
TEST_F(ThreadTest, StartRulesAreEnforced) {
  TLambdaThread once(true, [](TLambdaThread&) {});
  EXPECT_TRUE(once.Suspended());
  EXPECT_THROW(once.WaitFor(), EThread);  // suspended: waiting would never end
  once.Start();
  EXPECT_THROW(once.Start(), EThread);
  once.WaitFor();
  EXPECT_THROW(once.Start(), EThread);

  // Not suspended: starts in AfterConstruction, or at the latest in WaitFor.
  std::atomic<int> runs{0};
  TLambdaThread viaFactory(false, [&](TLambdaThread&) { ++runs; });
  // Called by hand here because the object is a plain local variable.
  viaFactory.AfterConstruction();
  viaFactory.WaitFor();
  TLambdaThread viaWait(false, [&](TLambdaThread&) { ++runs; });
  viaWait.WaitFor();
  // One run from each of the two threads. A second start in WaitFor after AfterConstruction would
  // make it 3.
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(ThreadTest, FreeOnTerminateAndAnonymousThreadsFreeThemselves) {
  std::atomic<bool> destroyed{false};
  auto* worker = new TLambdaThread(true, [](TLambdaThread&) {});
  worker->destroyed = &destroyed;
  worker->SetFreeOnTerminate(true);
  // From here on the thread may delete itself at any moment, so worker must not be used again. The
  // test watches its own flag instead.
  worker->Start();
  EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));

  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> sawItself{false};
  TThread* anonymous = TThread::CreateAnonymousThread([&] {
    ranOn = GetCurrentThreadId();
    sawItself = TThread::CurrentThread() != nullptr;
  });
  EXPECT_TRUE(anonymous->FreeOnTerminate());
  EXPECT_THROW(anonymous->WaitFor(), EThread);  // it is not started yet
  anonymous->Start();
  EXPECT_TRUE(WaitUntil([&] { return ranOn.load() != 0; }));
  EXPECT_NE(ranOn.load(), GetCurrentThreadId());
  EXPECT_TRUE(sawItself);
  // The test's thread was not created by a TThread, so it has no current thread object.
  EXPECT_EQ(TThread::CurrentThread(), nullptr);
}

TEST_F(ThreadTest, QueuedCallsOfAFreedThreadAreDropped) {
  bool ran = false;
  auto* worker = new TLambdaThread(true, [&](TLambdaThread& self) { self.Queue([&] { ran = true; }); });
  worker->Start();
  // WaitUntil is chosen because it serves nothing: the queued call must still be pending when the
  // worker is deleted.
  ASSERT_TRUE(WaitUntil([&] { return worker->Finished(); }));
  delete worker;
  EXPECT_FALSE(CheckSynchronize());
  // Dispatching what is left in the message queue shows that a late wake-up does not revive the
  // dropped call.
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(ran);
}

}  // namespace
