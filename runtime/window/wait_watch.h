#pragma once

#include <memory>
#include <vector>
// Descriptors that end a thread's waits for messages: a watcher learns when
// its thread is about to block and when it woke, so it can read what its
// descriptor has on the waiting thread itself instead of waking another.

namespace runtime {

class WaitWatcher {
 public:
  virtual ~WaitWatcher() = default;
  // The thread is about to block for messages: true lets the descriptor end
  // the wait this time.
  virtual bool WaitBegins() = 0;
  // The wait ended (the descriptor, a message or the time); follows each
  // WaitBegins that returned true. Must not run host code: it may post.
  virtual void WaitEnded() = 0;
};

// On the calling thread, from now on: `fd` (level-triggered, readable)
// also ends its waits. A token for StopWatchingWhileWaiting, or -1.
int WatchWhileWaiting(int fd, WaitWatcher* watcher);
// From any thread; returns once no call into the watcher runs any more.
void StopWatchingWhileWaiting(int token);

}  // namespace runtime

namespace runtime::detail {

struct ThreadWatches;

// One wait of the calling thread: tells its watchers, and gives the back end
// one descriptor for the queue's wake-up and theirs together.
class WaitScope {
 public:
  explicit WaitScope(int wakeFd);
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  int Descriptor() const { return descriptor_; }

 private:
  int descriptor_;
  std::shared_ptr<ThreadWatches> watches_;  // the thread's, looked up once per wait
  std::vector<int> begun_;                  // the watchers told of this wait (waits nest)
};

}  // namespace runtime::detail
