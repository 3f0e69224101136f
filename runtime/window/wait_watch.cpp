// Each thread with watchers waits on an epoll descriptor holding its queue's
// wake-up and the watched descriptors, so both back ends wait on one
// descriptor as before.

#include "runtime/window/wait_watch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/window/messages.h"

namespace runtime::detail {

struct Watch {
  int token;
  int fd;
  WaitWatcher* watcher;
  // Mirrors the epoll registration; true at first because Add registers with EPOLLIN.
  bool inWaitSet = true;
};

struct ThreadWatches {
  std::mutex mutex;  // held while a watcher is called, so stopping waits for it
  int epollFd = -1;
  int wakeFd = -1;
  std::vector<Watch> watches;
};

}  // namespace runtime::detail

namespace runtime {
namespace {

using detail::ThreadWatches;
using detail::Watch;

class WatchRegistry {
 public:
  static WatchRegistry& Instance() {
    static auto* registry = new WatchRegistry;  // threads may end after static destruction
    return *registry;
  }

  // The registry lock covers the token and the thread's slot, and is released before the thread's
  // own lock is taken, since that one may be held for as long as a watcher call lasts.
  int Add(DWORD thread, int fd, WaitWatcher* watcher) {
    std::shared_ptr<ThreadWatches> watches;
    int token;
    {
      std::lock_guard lock(mutex_);
      auto& slot = threads_[thread];
      if (!slot) slot = std::make_shared<ThreadWatches>();
      watches = slot;
      token = nextToken_++;
      tokens_[token] = thread;
    }
    std::lock_guard lock(watches->mutex);
    if (watches->epollFd < 0) watches->epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    // Epoll refuses a descriptor it already holds, so a second watch on the same fd by the same
    // thread ends here with -1.
    if (watches->epollFd < 0 || epoll_ctl(watches->epollFd, EPOLL_CTL_ADD, fd, &event) < 0) {
      std::perror("runtime: watching a descriptor while waiting");
      // The registry lock is taken inside the thread's lock here; taking them in the opposite
      // order elsewhere could deadlock.
      std::lock_guard registryLock(mutex_);
      tokens_.erase(token);
      return -1;
    }
    watches->watches.push_back(Watch{token, fd, watcher});
    return token;
  }

  // An unknown or already stopped token does nothing. A watcher must not stop a watch of its own
  // thread from within WaitBegins or WaitEnded: the thread's mutex is held then and is not
  // recursive.
  void Remove(int token) {
    std::shared_ptr<ThreadWatches> watches;
    {
      std::lock_guard lock(mutex_);
      const auto it = tokens_.find(token);
      if (it == tokens_.end()) return;
      watches = Find(it->second);
      tokens_.erase(it);
    }
    if (!watches) return;
    std::lock_guard lock(watches->mutex);
    std::erase_if(watches->watches, [&](const Watch& watch) {
      if (watch.token != token) return false;
      epoll_ctl(watches->epollFd, EPOLL_CTL_DEL, watch.fd, nullptr);
      return true;
    });
  }

  std::shared_ptr<ThreadWatches> ForThread(DWORD thread) {
    std::lock_guard lock(mutex_);
    return Find(thread);
  }

 private:
  std::shared_ptr<ThreadWatches> Find(DWORD thread) {
    const auto it = threads_.find(thread);
    return it == threads_.end() ? nullptr : it->second;
  }

  std::mutex mutex_;
  int nextToken_ = 1;
  std::unordered_map<DWORD, std::shared_ptr<ThreadWatches>> threads_;
  std::unordered_map<int, DWORD> tokens_;
};

// Shows `watch`'s descriptor to the wait or hides it, as its watcher asks.
void SetInWaitSet(ThreadWatches& watches, Watch& watch, bool in) {
  if (watch.inWaitSet == in) return;
  epoll_event event{};
  // With no events asked for, the descriptor stays registered, but unread data in it does not end
  // the wait.
  event.events = in ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
  event.data.fd = watch.fd;
  // The flag follows only a successful change, so a failed one is tried again when a later wait
  // asks for it.
  if (epoll_ctl(watches.epollFd, EPOLL_CTL_MOD, watch.fd, &event) == 0) watch.inWaitSet = in;
}

}  // namespace

int WatchWhileWaiting(int fd, WaitWatcher* watcher) {
  if (fd < 0 || !watcher) return -1;
  return WatchRegistry::Instance().Add(GetCurrentThreadId(), fd, watcher);
}

void StopWatchingWhileWaiting(int token) { WatchRegistry::Instance().Remove(token); }

namespace detail {

// Each early return leaves descriptor_ at the plain wakeFd: messages still wake the thread, but no
// watcher is told. The lock ends with the constructor, so watches can be added or stopped while
// the thread blocks.
WaitScope::WaitScope(int wakeFd) : descriptor_(wakeFd) {
  const auto watches = WatchRegistry::Instance().ForThread(GetCurrentThreadId());
  if (!watches) return;
  watches_ = watches;
  std::lock_guard lock(watches->mutex);
  if (watches->watches.empty() || watches->epollFd < 0 || wakeFd < 0) return;
  if (watches->wakeFd != wakeFd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd;
    if (epoll_ctl(watches->epollFd, EPOLL_CTL_ADD, wakeFd, &event) < 0) return;
    watches->wakeFd = wakeFd;
  }
  for (Watch& watch : watches->watches) {
    const bool begun = watch.watcher->WaitBegins();
    SetInWaitSet(*watches, watch, begun);
    // Kept as a token, not a pointer, because the vector may change before the destructor runs.
    if (begun) begun_.push_back(watch.token);
  }
  descriptor_ = watches->epollFd;
}

WaitScope::~WaitScope() {
  // A token in begun_ implies that watches_ is set. If tokens 1 and 3 began and 3 was stopped
  // during the wait, only 1 gets WaitEnded.
  if (begun_.empty()) return;
  std::lock_guard lock(watches_->mutex);
  // A watch that stopped meanwhile is told nothing more.
  for (Watch& watch : watches_->watches) {
    if (std::find(begun_.begin(), begun_.end(), watch.token) != begun_.end()) watch.watcher->WaitEnded();
  }
}

}  // namespace detail
}  // namespace runtime
