/*
 * Exercises the per-thread message queue: posting from the same and from other threads, taking
 * messages with filters, dispatching window messages and tasks, and the wake descriptor that tells
 * when something waits. A queue belongs to one thread and must exist before others post to it, so
 * the tests with threads create it first and then hand out the thread's id. The tests share the
 * queue of the thread that runs them, so the fixture empties it before and after each one. Waits
 * on other threads have time limits, so that a lost message or wake-up shows as a failure and not
 * as a hang.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/window/messages.h"
#include "runtime/window/window.h"

namespace {

using namespace std::chrono_literals;

constexpr HWND kNoSuchWindow = 987654321;
// Used as a window filter, this value picks messages that belong to no window.
constexpr HWND kThreadMessagesOnly = static_cast<HWND>(-1);

// Looks at the calling thread's own queue, so it must run on the thread under test. The zero
// timeout makes poll return at once, and nothing is read from the descriptor, so asking does not
// change the answer.
bool WakeFdReadable() {
  pollfd entry{runtime::MessageQueueWakeFd(), POLLIN, 0};
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Empties the calling thread's queue; tasks are run so none is left behind.
void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    // Other messages are dropped undelivered, so no window procedure runs for them here. A pending
    // WM_QUIT is taken out as well and cannot reach the next test.
    if (msg.message == WM_RUNTIME_TASK) DispatchMessageW(&msg);
  }
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { DrainQueue(); }
  void TearDown() override {
    // Windows go before the queue is drained, so anything their destruction leaves in the queue is
    // removed too.
    for (HWND hwnd : GetChildWindows(0)) DestroyWindow(hwnd);
    DrainQueue();
  }
};

TEST_F(MessageQueueTest, SeveralProducersKeepTheirOwnOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  const DWORD consumer = GetCurrentThreadId();
  runtime::MessageQueueWakeFd();  // the queue must exist before anyone posts

  std::atomic<int> refused{0};
  std::vector<std::jthread> producers;
  for (int producer = 0; producer < kProducers; ++producer) {
    // The producer number is copied because the loop changes it while the threads run. The refused
    // count is shared by them, hence atomic.
    producers.emplace_back([&, producer] {
      for (int i = 0; i < kPerProducer; ++i) {
        // wParam names the sender and lParam is its running number, which lets the consumer check
        // the order for each sender apart from the others.
        if (!PostThreadMessageW(consumer, WM_APP, static_cast<WPARAM>(producer), i)) ++refused;
      }
    });
  }

  // The number expected next from each producer.
  std::vector<LPARAM> next(kProducers, 0);
  int received = 0;
  int outOfOrder = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  MSG msg;
  while (received < kProducers * kPerProducer && std::chrono::steady_clock::now() < deadline) {
    if (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
      // The wait is cut into short pieces so that the loop keeps coming back to its deadline.
      WaitMessageTimeout(100);
      continue;
    }
    // The check on wParam also guards the index into next.
    if (msg.message != WM_APP || msg.wParam >= kProducers) continue;
    // A gap counts once: if 5 is due and 6 arrives, that is one error and 7 is due next.
    if (msg.lParam != next[msg.wParam]) ++outOfOrder;
    next[msg.wParam] = msg.lParam + 1;
    ++received;
  }
  // Destroying the threads joins them, so the refused count is final when it is read.
  producers.clear();

  EXPECT_EQ(refused, 0);
  EXPECT_EQ(received, kProducers * kPerProducer);
  EXPECT_EQ(outOfOrder, 0);
  for (LPARAM count : next) EXPECT_EQ(count, kPerProducer);
  EXPECT_EQ(runtime::PendingMessageCount(), 0u);
  EXPECT_FALSE(WakeFdReadable());
}

TEST_F(MessageQueueTest, GetMessageSleepsUntilAnotherThreadPosts) {
  const DWORD consumer = GetCurrentThreadId();
  const int wakeFd = runtime::MessageQueueWakeFd();
  std::jthread producer([consumer] {
    // Gives the test time to fall asleep in GetMessageW, so the post has to wake it.
    std::this_thread::sleep_for(30ms);
    PostThreadMessageW(consumer, WM_APP + 7, 1, 2);
  });
  // Should the wake-up never come, this ends the wait by force so the test fails
  // instead of hanging.
  std::mutex mutex;
  // The _any variant is needed because its wait takes a stop token, so request_stop ends it at
  // once.
  std::condition_variable_any cancelled;
  std::jthread watchdog([&, consumer, wakeFd](std::stop_token stop) {
    std::unique_lock lock(mutex);
    // The predicate is always false, so the wait ends by stop or after 5 seconds. The stop token
    // then tells a finished test from a stuck one.
    if (cancelled.wait_for(lock, stop, 5s, [] { return false; }) || stop.stop_requested()) return;
    PostThreadMessageW(consumer, WM_QUIT, 99, 0);
    // The post alone would depend on the very wake-up being tested, so the descriptor is also
    // written to directly.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
  });

  MSG msg;
  const BOOL result = GetMessageW(&msg, 0, 0, 0);
  watchdog.request_stop();
  // Joined before the checks, so no late WM_QUIT can land in the queue.
  watchdog.join();

  EXPECT_EQ(result, TRUE);
  EXPECT_EQ(msg.message, WM_APP + 7);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, 2);
}

TEST_F(MessageQueueTest, WakeFdIsReadableExactlyWhileMessagesWait) {
  const DWORD self = GetCurrentThreadId();
  EXPECT_FALSE(WakeFdReadable());

  // With window 0 the message goes to the calling thread's own queue.
  ASSERT_TRUE(PostMessageW(0, WM_APP, 1, 0));
  ASSERT_TRUE(PostMessageW(0, WM_APP, 2, 0));
  EXPECT_TRUE(WakeFdReadable());
  EXPECT_EQ(runtime::PendingMessageCount(), 2u);

  MSG msg;
  // A peek without removal must leave both the message and the descriptor's state alone.
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_TRUE(WakeFdReadable());
  EXPECT_EQ(runtime::PendingMessageCount(), 2u);

  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_TRUE(WakeFdReadable());
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(WakeFdReadable());
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));

  // The temporary thread is joined in the same statement, so its post is complete before the next
  // check.
  std::jthread([self] { PostThreadMessageW(self, WM_APP, 3, 0); }).join();
  EXPECT_TRUE(WakeFdReadable());
  EXPECT_TRUE(WaitMessageTimeout(0));
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(WakeFdReadable());

  // The quit request counts as a waiting message. GetMessageW answers FALSE for it but still fills
  // in the message and its exit code.
  PostQuitMessage(9);
  EXPECT_TRUE(WakeFdReadable());
  EXPECT_EQ(runtime::PendingMessageCount(), 1u);
  EXPECT_EQ(GetMessageW(&msg, 0, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_FALSE(WakeFdReadable());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitMessageTimeout(30));
  // The limit is a little under the 30 ms asked for, which leaves room for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesAndPassesAnyFilter) {
  // Requested before the post below but delivered after it: quit waits until no posted message is
  // left.
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessageW(0, WM_APP, 0, 0));

  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, 0, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);

  // No range filter holds WM_QUIT back, as on the platform.
  ASSERT_TRUE(PeekMessageW(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(GetMessageW(&msg, 0, WM_USER, WM_USER), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
  // Taking the quit message clears the request, so it is delivered once.
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));

  // A WM_QUIT posted as an ordinary message also ends a GetMessageW loop.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 4, 0));
  EXPECT_EQ(GetMessageW(&msg, 0, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(MessageQueueTest, FiltersSelectByWindowAndRange) {
  WindowCreateParams params;
  const HWND a = CreateWindowW(params);
  params.parent = a;
  const HWND aChild = CreateWindowW(params);
  params.parent = 0;
  const HWND other = CreateWindowW(params);
  ASSERT_TRUE(a && aChild && other);

  struct Posted {
    HWND hwnd;
    UINT message;
  };
  // Each pair of window and message occurs once, so a taken message can be traced back to its
  // index here.
  const std::vector<Posted> posts = {
      {a, WM_USER}, {aChild, WM_USER + 1}, {other, WM_USER + 2}, {0, WM_USER + 3}, {a, WM_APP}};
  struct Case {
    const char* name;
    HWND hwnd;
    UINT first;
    UINT last;
    std::vector<int> expected;  // indexes into posts, in order
  };
  // First and last both 0 mean no range. An inverted range takes what is at or above first, or at
  // or below last: from WM_USER + 3 round to WM_USER picks posts 3, 4 and 0 and leaves 1 and 2.
  const Case cases[] = {
      {"no filter", 0, 0, 0, {0, 1, 2, 3, 4}},
      {"a window takes its descendants' messages", a, 0, 0, {0, 1, 4}},
      {"thread messages only", kThreadMessagesOnly, 0, 0, {3}},
      {"range", 0, WM_USER + 1, WM_USER + 2, {1, 2}},
      {"inverted range wraps around", 0, WM_USER + 3, WM_USER, {0, 3, 4}},
      {"window and range", a, WM_APP, WM_APP, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Posted& post : posts) {
      ASSERT_TRUE(post.hwnd ? PostMessageW(post.hwnd, post.message, 0, 0)
                            : PostThreadMessageW(GetCurrentThreadId(), post.message, 0, 0));
    }
    std::vector<int> taken;
    MSG msg;
    // Ends when nothing matches any more, though other messages may still wait.
    while (PeekMessageW(&msg, c.hwnd, c.first, c.last, PM_REMOVE)) {
      for (int i = 0; i < static_cast<int>(posts.size()); ++i) {
        if (posts[i].hwnd == msg.hwnd && posts[i].message == msg.message) taken.push_back(i);
      }
    }
    EXPECT_EQ(taken, c.expected);
    EXPECT_EQ(runtime::PendingMessageCount(), posts.size() - c.expected.size());
    DrainQueue();
  }

  // A filter naming no window is an error and takes nothing.
  ASSERT_TRUE(PostMessageW(0, WM_APP, 0, 0));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, kNoSuchWindow, 0, 0, PM_REMOVE));
  // The error value -1 differs from FALSE, which means WM_QUIT. It is non-zero, so a loop testing
  // only for non-zero would carry on.
  EXPECT_EQ(GetMessageW(&msg, kNoSuchWindow, 0, 0), -1);
  EXPECT_EQ(GetMessageW(nullptr, 0, 0, 0), -1);
  EXPECT_FALSE(PeekMessageW(nullptr, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(runtime::PendingMessageCount(), 1u);
}

TEST_F(MessageQueueTest, MessagesForADestroyedWindowAreDropped) {
  int received = 0;
  WindowCreateParams params;
  params.proc = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_APP) ++received;
    return 0;
  };
  const HWND hwnd = CreateWindowW(params);
  ASSERT_NE(hwnd, 0u);
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP, 0, 0));
  ASSERT_TRUE(PostMessageW(0, WM_APP + 1, 0, 0));

  ASSERT_TRUE(DestroyWindow(hwnd));
  // Destroying the window took its message out of the queue at once, leaving one of the two.
  EXPECT_EQ(runtime::PendingMessageCount(), 1u);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 1u);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(received, 0);

  EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 0, 0));
  EXPECT_FALSE(PostMessageW(kNoSuchWindow, WM_APP, 0, 0));
  EXPECT_FALSE(WakeFdReadable());
}

TEST_F(MessageQueueTest, TasksRunOnceWhenDispatched) {
  const DWORD self = GetCurrentThreadId();
  int runs = 0;
  ASSERT_TRUE(runtime::PostTask(self, [&] { ++runs; }));
  // Posting merely queues the task, even when the target is the calling thread.
  EXPECT_EQ(runs, 0);

  // Dispatching a peeked copy and then the message itself runs the task once.
  MSG copy;
  ASSERT_TRUE(PeekMessageW(&copy, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(copy.message, WM_RUNTIME_TASK);
  DispatchMessageW(&copy);
  EXPECT_EQ(runs, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  testing::internal::CaptureStderr();
  DispatchMessageW(&msg);
  MSG madeUp;
  madeUp.message = WM_RUNTIME_TASK;
  // No posted task carries this number, so dispatching the message must do nothing.
  madeUp.lParam = 12345;
  DispatchMessageW(&madeUp);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(runs, 1);

  // A failing task is reported, and the loop goes on.
  ASSERT_TRUE(runtime::PostTask(self, [] { throw std::runtime_error("task went wrong"); }));
  ASSERT_TRUE(runtime::PostTask(self, [&] { ++runs; }));
  testing::internal::CaptureStderr();
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // The first task throws inside DispatchMessageW. The exception must not leave it, or the second
  // task would not run.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("task went wrong"), std::string::npos);
  EXPECT_EQ(runs, 2);

  // Task messages cannot be forged through the ordinary posting calls.
  EXPECT_FALSE(PostThreadMessageW(self, WM_RUNTIME_TASK, 0, 12345));
  EXPECT_FALSE(PostMessageW(0, WM_RUNTIME_TASK, 0, 12345));
  // An empty function is refused when posted, before it can fail at dispatch.
  EXPECT_FALSE(runtime::PostTask(self, std::function<void()>()));
  EXPECT_EQ(runtime::PendingMessageCount(), 0u);
}

TEST_F(MessageQueueTest, WorkerLoopRunsTasksAndWindowMessagesOnItsThread) {
  std::promise<std::pair<DWORD, HWND>> started;
  std::mutex mutex;
  std::vector<DWORD> ranOn;
  std::atomic<WPARAM> exitCode{0};
  std::jthread worker([&] {
    WindowCreateParams params;
    params.proc = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_APP) {
        std::lock_guard lock(mutex);
        ranOn.push_back(GetCurrentThreadId());
      }
      return 0;
    };
    // Created on the worker, so that its messages go to the worker's queue. The id is published
    // only after this, when others can post.
    const HWND hwnd = CreateWindowW(params);
    started.set_value({GetCurrentThreadId(), hwnd});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        WaitMessageTimeout(100);
        continue;
      }
      // PeekMessageW returns TRUE for WM_QUIT as well, so the loop has to look for it itself.
      if (msg.message == WM_QUIT) {
        exitCode = msg.wParam;
        break;
      }
      DispatchMessageW(&msg);
    }
    DestroyWindow(hwnd);
  });
  auto ready = started.get_future();
  ASSERT_EQ(ready.wait_for(5s), std::future_status::ready);
  const auto [workerId, workerWindow] = ready.get();
  ASSERT_NE(workerWindow, 0u);
  EXPECT_EQ(GetWindowThreadId(workerWindow), workerId);

  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(runtime::PostTask(workerId, [&] {
      std::lock_guard lock(mutex);
      ranOn.push_back(GetCurrentThreadId());
    }));
    EXPECT_TRUE(PostMessageW(workerWindow, WM_APP, 0, 0));
  }
  // PostQuitMessage acts on the thread that calls it, so it is sent over as a task. Quit also
  // gives way to messages already posted, so the other six are handled first.
  EXPECT_TRUE(runtime::PostTask(workerId, [] { PostQuitMessage(5); }));
  worker.join();

  EXPECT_EQ(exitCode, 5u);
  // Three tasks and three window messages make six entries. The worker has been joined, so reading
  // the list needs no lock.
  EXPECT_EQ(ranOn, std::vector<DWORD>(6, workerId));
  EXPECT_NE(workerId, GetCurrentThreadId());
}

TEST_F(MessageQueueTest, NothingReachesAThreadWithoutAQueue) {
  auto sentinel = std::make_shared<int>(0);
  // Expires when the last shared copy is gone, which shows that the task holding one was
  // destroyed.
  const std::weak_ptr<int> watch = sentinel;
  std::atomic<int> runs{0};

  // A task the ended thread never dispatched is freed with its queue.
  DWORD ended = 0;
  std::jthread([&] {
    ended = GetCurrentThreadId();
    // Creates the queue, without which the post to this thread would be refused.
    runtime::MessageQueueWakeFd();
    EXPECT_TRUE(runtime::PostTask(ended, [keep = sentinel, &runs] { ++runs; }));
  }).join();
  // Gives up the test's own copy, so that only a task still alive could keep the value.
  sentinel.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(runs, 0);

  // A refused task is freed at once and never run.
  auto refusedSentinel = std::make_shared<int>(0);
  const std::weak_ptr<int> refusedWatch = refusedSentinel;
  // The pointer is moved into the task, so the task holds the sole reference and its destruction
  // shows at once.
  EXPECT_FALSE(runtime::PostTask(ended, [keep = std::move(refusedSentinel), &runs] { ++runs; }));
  EXPECT_TRUE(refusedWatch.expired());
  EXPECT_FALSE(PostThreadMessageW(ended, WM_APP, 0, 0));

  // A live thread that never asked for its queue has none.
  std::promise<DWORD> id;
  std::promise<void> release;
  std::jthread idle([&] {
    id.set_value(GetCurrentThreadId());
    // Keeps the thread alive during the posts below, so they are refused for want of a queue and
    // not because the thread has ended.
    release.get_future().wait_for(5s);
  });
  const DWORD idleId = id.get_future().get();
  EXPECT_FALSE(PostThreadMessageW(idleId, WM_APP, 0, 0));
  EXPECT_FALSE(runtime::PostTask(idleId, [&] { ++runs; }));
  release.set_value();
  idle.join();
  EXPECT_EQ(runs, 0);
}

}  // namespace
