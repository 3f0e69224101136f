// Per-thread message queues: posting from any thread, getting and dispatching on
// the owning thread, and an eventfd that is readable exactly while something
// waits (a posted message, WM_QUIT or a window to paint).

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/window/message_queue_internal.h"
#include "runtime/window/messages.h"
#include "runtime/window/wait_watch.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "runtime/window/window_manager_internal.h"

namespace {

using Task = std::function<void()>;

// GetMessageW with a filter cannot sleep on the descriptor while messages the
// filter skips keep it readable; it re-checks at least this often instead.
constexpr std::chrono::milliseconds kFilteredWaitSlice{50};

// As a hwnd filter: only messages posted to the thread itself.
constexpr HWND kThreadMessagesOnly = static_cast<HWND>(-1);

DWORD TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = TickCount();
  return msg;
}

// Tasks travel as raw pointers in lParam. Only pointers listed here are owned
// by a waiting message, so a message dispatched twice (a PM_NOREMOVE copy) or
// a made-up one cannot run or free a task twice.
class PendingTasks {
 public:
  static PendingTasks& Instance() {
    static auto* tasks = new PendingTasks;  // outlives every thread's queue
    return *tasks;
  }

  LPARAM Add(Task task) {
    auto* owned = new Task(std::move(task));
    std::lock_guard lock(mutex_);
    tasks_.insert(owned);
    return reinterpret_cast<LPARAM>(owned);
  }

  // Hands the task back to the caller; null if lParam holds no pending task.
  std::unique_ptr<Task> Take(LPARAM lParam) {
    auto* task = reinterpret_cast<Task*>(lParam);
    std::lock_guard lock(mutex_);
    if (tasks_.erase(task) == 0) return nullptr;
    return std::unique_ptr<Task>(task);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<Task*> tasks_;
};

// Which waiting messages a get or peek accepts.
struct MessageFilter {
  bool threadMessagesOnly = false;
  std::vector<HWND> windows;  // empty: any window
  UINT first = 0;
  UINT last = 0;

  bool AcceptsMessage(UINT message) const {
    if (first == 0 && last == 0) return true;
    if (first <= last) return message >= first && message <= last;
    return message >= first || message <= last;  // an inverted range wraps, as on the platform
  }

  bool AcceptsWindow(HWND hwnd) const {
    if (threadMessagesOnly) return hwnd == 0;
    return windows.empty() || std::find(windows.begin(), windows.end(), hwnd) != windows.end();
  }
};

// nullopt when the hwnd filter names no window.
std::optional<MessageFilter> MakeFilter(HWND hwnd, UINT first, UINT last) {
  MessageFilter filter;
  filter.first = first;
  filter.last = last;
  if (hwnd == kThreadMessagesOnly) {
    filter.threadMessagesOnly = true;
  } else if (hwnd != 0) {
    // A window's filter also takes its descendants' messages, as on the platform.
    auto windows = runtime::detail::WindowAndDescendants(hwnd);
    if (!windows) return std::nullopt;
    filter.windows = std::move(*windows);
  }
  return filter;
}

class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId)
      : threadId_(threadId), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) std::perror("runtime: message queue wake-up descriptor");
  }
  ~MessageQueue() {
    if (wakeFd_ >= 0) close(wakeFd_);
  }
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  DWORD ThreadId() const { return threadId_; }
  int WakeFd() const { return wakeFd_; }

  bool Post(const MSG& msg) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    messages_.push_back(msg);
    ChangedLocked();
    return true;
  }

  void PostQuit(int exitCode) {
    std::lock_guard lock(mutex_);
    quitPending_ = true;
    quitCode_ = exitCode;
    ChangedLocked();
  }

  // The first accepted posted message, else WM_QUIT (which no filter holds back).
  bool Take(const MessageFilter& filter, bool remove, MSG* out) {
    std::lock_guard lock(mutex_);
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
      if (!filter.AcceptsWindow(it->hwnd) || !filter.AcceptsMessage(it->message)) continue;
      *out = *it;
      if (remove) {
        messages_.erase(it);
        UpdateWakeLocked();
      }
      return true;
    }
    if (!quitPending_) return false;
    *out = MakeMessage(0, WM_QUIT, static_cast<WPARAM>(quitCode_), 0);
    if (remove) {
      quitPending_ = false;
      UpdateWakeLocked();
    }
    return true;
  }

  void RemoveWindowMessages(HWND hwnd) {
    std::lock_guard lock(mutex_);
    std::erase_if(messages_, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
    UpdateWakeLocked();
  }

  void SetPaintPending(bool pending) {
    std::lock_guard lock(mutex_);
    if (paintPending_ == pending) return;
    paintPending_ = pending;
    if (pending) {
      ChangedLocked();
    } else {
      UpdateWakeLocked();
    }
  }

  bool PaintPending() const {
    std::lock_guard lock(mutex_);
    return paintPending_;
  }

  bool HasWaiting() const {
    std::lock_guard lock(mutex_);
    return WantsWakeLocked();
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return messages_.size() + (quitPending_ ? 1 : 0);
  }

  std::uint64_t Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }

  // Returns once something new arrived after `seen`, or after `limit`.
  void WaitForChange(std::uint64_t seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return generation_ != seen; });
  }

  // Refuses further posts and hands back what was still waiting.
  std::deque<MSG> Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    quitPending_ = false;
    paintPending_ = false;
    std::deque<MSG> left = std::move(messages_);
    messages_.clear();
    UpdateWakeLocked();
    return left;
  }

 private:
  bool WantsWakeLocked() const { return !messages_.empty() || quitPending_ || paintPending_; }

  void ChangedLocked() {
    ++generation_;
    UpdateWakeLocked();
    changed_.notify_all();
  }

  // The eventfd counter is written once when the queue starts waiting and read
  // back to zero when it stops, so readability tracks the state exactly.
  void UpdateWakeLocked() {
    const bool wanted = WantsWakeLocked();
    if (wakeFd_ < 0 || wanted == signalled_) return;
    std::uint64_t value = 1;
    [[maybe_unused]] const ssize_t done =
        wanted ? write(wakeFd_, &value, sizeof value) : read(wakeFd_, &value, sizeof value);
    signalled_ = wanted;
  }

  const DWORD threadId_;
  const int wakeFd_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<MSG> messages_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  bool paintPending_ = false;
  bool signalled_ = false;
  bool closed_ = false;
  std::uint64_t generation_ = 0;
};

class QueueRegistry {
 public:
  static QueueRegistry& Instance() {
    static auto* registry = new QueueRegistry;  // threads may end after static destruction
    return *registry;
  }

  void Add(std::shared_ptr<MessageQueue> queue) {
    std::lock_guard lock(mutex_);
    const DWORD id = queue->ThreadId();
    queues_[id] = std::move(queue);
  }
  void Remove(DWORD threadId) {
    std::lock_guard lock(mutex_);
    queues_.erase(threadId);
  }
  std::shared_ptr<MessageQueue> Find(DWORD threadId) {
    std::lock_guard lock(mutex_);
    const auto it = queues_.find(threadId);
    return it == queues_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues_;
};

void FreeUndeliveredTasks(const std::deque<MSG>& messages) {
  for (const MSG& msg : messages) {
    if (msg.message == WM_RUNTIME_TASK && msg.hwnd == 0) PendingTasks::Instance().Take(msg.lParam);
  }
}

// Lives as long as its thread: the queue goes away when the thread ends, with
// the tasks nobody dispatched and the windows nobody can serve any more.
class ThreadQueueOwner {
 public:
  ThreadQueueOwner() : queue_(std::make_shared<MessageQueue>(GetCurrentThreadId())) {
    QueueRegistry::Instance().Add(queue_);
  }
  ~ThreadQueueOwner() {
    const DWORD id = queue_->ThreadId();
    QueueRegistry::Instance().Remove(id);
    runtime::detail::ForgetThreadWindows(id);
    FreeUndeliveredTasks(queue_->Close());
  }
  ThreadQueueOwner(const ThreadQueueOwner&) = delete;
  ThreadQueueOwner& operator=(const ThreadQueueOwner&) = delete;

  MessageQueue& Queue() { return *queue_; }

 private:
  std::shared_ptr<MessageQueue> queue_;
};

MessageQueue& CurrentQueue() {
  static thread_local ThreadQueueOwner owner;
  return owner.Queue();
}

// -1 for a bad argument, 0 when nothing is accepted, 1 when *msg was filled.
// Posted messages come first, then WM_QUIT, then WM_PAINT, as on the platform.
int NextMessage(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
  if (!msg) return -1;
  const auto filter = MakeFilter(hwnd, first, last);
  if (!filter) return -1;
  MessageQueue& queue = CurrentQueue();
  if (queue.Take(*filter, remove, msg)) return 1;
  // The pending flag spares an idle loop a walk over the window table.
  if (!queue.PaintPending() || filter->threadMessagesOnly || !filter->AcceptsMessage(WM_PAINT)) return 0;
  const HWND dirty = runtime::detail::FindWindowToPaint(queue.ThreadId(), filter->windows, remove);
  if (!dirty) return 0;
  *msg = MakeMessage(dirty, WM_PAINT, 0, 0);
  return 1;
}

void RunTask(LPARAM lParam) {
  const std::unique_ptr<Task> task = PendingTasks::Instance().Take(lParam);
  if (!task) {
    std::fputs("runtime: ignored a task message that holds no pending task\n", stderr);
    return;
  }
  try {
    (*task)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "runtime: posted task failed: %s\n", error.what());
  } catch (...) {
    std::fputs("runtime: posted task failed with an unknown exception\n", stderr);
  }
}

}  // namespace

// Ids are handed out in order and never reused, so nothing meant for a thread
// that ended can reach a newer one.
DWORD GetCurrentThreadId() {
  static std::atomic<DWORD> lastId{0};
  thread_local const DWORD id = ++lastId;
  return id;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A task message owns a heap object; only PostTask may make one.
  if (message == WM_RUNTIME_TASK) return FALSE;
  const MSG msg = MakeMessage(hwnd, message, wParam, lParam);
  if (hwnd == 0) return CurrentQueue().Post(msg) ? TRUE : FALSE;
  return runtime::detail::PostToWindow(hwnd, msg) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RUNTIME_TASK) return FALSE;
  return runtime::detail::PostToThreadQueue(threadId, MakeMessage(0, message, wParam, lParam)) ? TRUE
                                                                                                : FALSE;
}

void PostQuitMessage(int exitCode) { CurrentQueue().PostQuit(exitCode); }

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MessageQueue& queue = CurrentQueue();
  for (;;) {
    const std::uint64_t seen = queue.Generation();
    const int got = NextMessage(msg, hwnd, filterMin, filterMax, true);
    if (got < 0) return -1;
    if (got > 0) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (queue.HasWaiting()) {
      // Only messages the filter skips wait, so the descriptor stays readable.
      queue.WaitForChange(seen, kFilteredWaitSlice);
      runtime::CurrentWindowBackend().ProcessPending();
    } else {
      const runtime::detail::WaitScope wait(queue.WakeFd());
      runtime::CurrentWindowBackend().Wait(wait.Descriptor(), -1);
    }
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  return NextMessage(msg, hwnd, filterMin, filterMax, remove) > 0 ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_RUNTIME_TASK && msg->hwnd == 0) {
    RunTask(msg->lParam);
    return 0;
  }
  if (msg->hwnd == 0) return 0;  // a thread message has no procedure to go to
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Back ends produce WM_CHAR themselves (only the display knows the keyboard
// layout), so nothing is posted here; the answer is the platform's.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL WaitMessageTimeout(int timeoutMs) {
  MessageQueue& queue = CurrentQueue();
  runtime::WindowBackend& backend = runtime::CurrentWindowBackend();
  backend.ProcessPending();
  if (!queue.HasWaiting()) {
    const runtime::detail::WaitScope wait(queue.WakeFd());
    backend.Wait(wait.Descriptor(), timeoutMs);
  }
  return queue.HasWaiting() ? TRUE : FALSE;
}

namespace runtime {

BOOL PostTask(DWORD threadId, std::function<void()> task) {
  if (!task) return FALSE;
  const std::shared_ptr<MessageQueue> queue = QueueRegistry::Instance().Find(threadId);
  if (!queue) return FALSE;
  const LPARAM owned = PendingTasks::Instance().Add(std::move(task));
  if (queue->Post(MakeMessage(0, WM_RUNTIME_TASK, 0, owned))) return TRUE;
  PendingTasks::Instance().Take(owned);  // the thread ended meanwhile
  return FALSE;
}

int MessageQueueWakeFd() { return CurrentQueue().WakeFd(); }

std::size_t PendingMessageCount() { return CurrentQueue().Count(); }

namespace detail {

void EnsureCurrentThreadQueue() { CurrentQueue(); }

bool PostToThreadQueue(DWORD threadId, const MSG& msg) {
  const std::shared_ptr<MessageQueue> queue = QueueRegistry::Instance().Find(threadId);
  return queue && queue->Post(msg);
}

void RemoveWindowMessages(DWORD threadId, HWND hwnd) {
  if (const auto queue = QueueRegistry::Instance().Find(threadId)) queue->RemoveWindowMessages(hwnd);
}

void SetPaintPending(DWORD threadId, bool pending) {
  if (const auto queue = QueueRegistry::Instance().Find(threadId)) queue->SetPaintPending(pending);
}

}  // namespace detail
}  // namespace runtime
