// Descriptors that end a thread's waits for messages, and the watchers told
// of each wait.
#include "runtime/window/wait_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "runtime/window/messages.h"

namespace {

using namespace std::chrono_literals;

// Checks how a watched descriptor and its watcher affect WaitMessageTimeout. The watcher's answer
// from WaitBegins decides whether the descriptor counts for that wait, and the counters show which
// calls it received. A pipe serves as the descriptor: one byte written and never read keeps it
// readable through later waits. Elapsed time tells whether the descriptor or the timeout ended a
// wait.
struct CountingWatcher final : runtime::WaitWatcher {
  bool take = true;
  int begins = 0;
  int ends = 0;
  bool WaitBegins() override {
    ++begins;
    return take;
  }
  void WaitEnded() override { ++ends; }
};

class WaitWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
    runtime::MessageQueueWakeFd();
  }
  void TearDown() override {
    // The watch ends before the pipe is closed, so that no closed descriptor stays watched.
    if (token_ >= 0) runtime::StopWatchingWhileWaiting(token_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  // How long WaitMessageTimeout(timeoutMs) took.
  static std::chrono::milliseconds TimedWait(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    WaitMessageTimeout(timeoutMs);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  int pipe_[2] = {-1, -1};
  // -1 means there is no watch to stop in TearDown.
  int token_ = -1;
  CountingWatcher watcher_;
};

TEST_F(WaitWatchTest, AReadableDescriptorEndsTheWaitAndItsWatcherHearsBothEnds) {
  token_ = runtime::WatchWhileWaiting(pipe_[0], &watcher_);
  ASSERT_GE(token_, 0);
  ASSERT_EQ(write(pipe_[1], "x", 1), 1);
  // Far shorter than the timeout: the descriptor ended it, not the time.
  EXPECT_LT(TimedWait(20000), 10s);
  EXPECT_EQ(watcher_.begins, 1);
  EXPECT_EQ(watcher_.ends, 1);
}

TEST_F(WaitWatchTest, AWatcherThatDeclinesAWaitIsNeitherWokenNorToldItEnded) {
  token_ = runtime::WatchWhileWaiting(pipe_[0], &watcher_);
  ASSERT_EQ(write(pipe_[1], "x", 1), 1);
  watcher_.take = false;
  // The lower limit is 10 ms under the timeout to allow for clock rounding.
  EXPECT_GE(TimedWait(50), 40ms);
  EXPECT_EQ(watcher_.begins, 1);
  EXPECT_EQ(watcher_.ends, 0);
  // Taken again, the descriptor it hid counts again.
  watcher_.take = true;
  // The byte from before is still unread, so this wait ends at once without another write.
  EXPECT_LT(TimedWait(20000), 10s);
  EXPECT_EQ(watcher_.ends, 1);
}

TEST_F(WaitWatchTest, AStoppedWatchIsNotCalledAndNoLongerEndsWaits) {
  token_ = runtime::WatchWhileWaiting(pipe_[0], &watcher_);
  runtime::StopWatchingWhileWaiting(token_);
  // Keeps TearDown from stopping the same token a second time.
  token_ = -1;
  ASSERT_EQ(write(pipe_[1], "x", 1), 1);
  EXPECT_GE(TimedWait(50), 40ms);
  EXPECT_EQ(watcher_.begins, 0);
  EXPECT_EQ(watcher_.ends, 0);
}

TEST_F(WaitWatchTest, BadArgumentsWatchNothing) {
  EXPECT_EQ(runtime::WatchWhileWaiting(-1, &watcher_), -1);
  EXPECT_EQ(runtime::WatchWhileWaiting(pipe_[0], nullptr), -1);
  runtime::StopWatchingWhileWaiting(12345);  // unknown: ignored
}

}  // namespace
