#pragma once
// The DevTools protocol over the browser's pipe: commands out, responses and
// events back, routed by command id and by session.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/window/wait_watch.h"

namespace engine::devtools {

struct ProtocolError {
  int code = 0;
  std::string message;
  bool browserGone = false;  // the command never got an answer: the pipe closed
  bool tooLong = false;      // its answer came longer than the message limit and was dropped
};

// A command's outcome: the result object, or the error.
struct CommandResponse {
  nlohmann::json result = nlohmann::json::object();
  std::optional<ProtocolError> error;
  bool ok() const { return !error.has_value(); }
};

using CommandCallback = std::function<void(const CommandResponse&)>;
// An event's params.
using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params)>;
// Runs a task where callbacks belong (the engine posts it to its thread's
// queue); empty runs them on the I/O thread.
using Dispatcher = std::function<void(std::function<void()>)>;
using DisconnectHandler = std::function<void(const std::string& reason)>;

class DevToolsConnection {
 public:
  // Takes the descriptors; `readFd` carries the browser's output, and
  // `exitFd` (optional) becomes readable when the browser process ends.
  DevToolsConnection(int readFd, int writeFd, Dispatcher dispatcher, int exitFd = -1);
  // Pending commands complete with a browser-gone error and unsent ones are
  // dropped; the disconnect handler does not fire for a close we asked for.
  ~DevToolsConnection();

  DevToolsConnection(const DevToolsConnection&) = delete;
  DevToolsConnection& operator=(const DevToolsConnection&) = delete;

  // The longest message taken from the browser. Large enough for a page's
  // screenshot or PDF sent inline, small enough that a browser gone wrong
  // cannot make us buffer without end.
  static constexpr std::size_t kDefaultMessageLimit = std::size_t{256} << 20;

  // Set before Start(). Fires once, through the dispatcher, when the pipe
  // closes or fails, or the browser process ends. Anything on the pipe that
  // is not a protocol message (not JSON, cut short, over the size limit, an
  // answer to no command) is reported on stderr and skipped.
  void SetDisconnectHandler(DisconnectHandler handler);
  // Set before Start(); a message longer than `bytes` is dropped unread (an
  // answer's command then fails with `tooLong`).
  void SetMessageLimit(std::size_t bytes) { messageLimit_ = bytes; }
  // Set before Start(), on the thread the dispatcher posts to: while that
  // thread waits for messages it reads what the pipe has itself, so an answer
  // needs no hand-off from the I/O thread (one more thread to wake). What it reads
  // is posted to its queue in order with the I/O thread's and runs from its
  // loop as before; a message longer than one read, and the pipe's end, stay
  // the I/O thread's.
  void ReadWhileWaiting() { readWhileWaiting_ = true; }
  void Start();

  // Queues the command and returns its id at once; the callback (may be
  // empty) always runs exactly once, through the dispatcher, never inside
  // this call. An empty session means the browser target.
  std::int64_t SendCommand(const std::string& method, nlohmann::json params, const std::string& sessionId,
                           CommandCallback callback);

  // Events of one session; an empty method means every event of it. After
  // Unsubscribe (on the dispatcher's thread) the handler is not called again,
  // not even for events already queued there.
  std::int64_t Subscribe(const std::string& sessionId, const std::string& method, EventHandler handler);
  void Unsubscribe(std::int64_t subscription);

  bool IsConnected() const { return !closed_.load(); }

 private:
  struct Subscription {
    std::string sessionId;
    std::string method;
    EventHandler handler;
    std::atomic<bool> active{true};
  };

  // The creating thread's turns at the pipe, while it waits for messages.
  class WaitingReader final : public runtime::WaitWatcher {
   public:
    explicit WaitingReader(DevToolsConnection& connection) : connection_(connection) {}
    bool WaitBegins() override;
    void WaitEnded() override;

   private:
    DevToolsConnection& connection_;
  };

  void ReadLoop();
  // Gives the pipe to the I/O thread until the message in progress is whole.
  void HandToReaderThread();
  // The id an answer starts with, from the start of a message that is
  // dropped; fails that command, which no other answer will complete.
  static std::optional<std::int64_t> LeadingAnswerId(std::string_view start);
  void FailTooLong(std::int64_t id);
  // Splits what the pipe gave into messages and handles each complete one.
  void Consume(const char* data, std::size_t size);
  void WriteLoop();
  // Writes a command on the sending thread while nothing else is being
  // written; hands what the pipe does not take to the writer thread.
  void WriteDirectly(std::string text);
  // Handles one message, or reports and skips it.
  void HandleMessage(const std::string& text);
  void HandleResponse(std::int64_t id, nlohmann::json& message, const std::string& text);
  // Ends the connection once: fails every pending command and, when
  // `notify`, fires the disconnect handler.
  void Shut(const std::string& reason, bool notify);
  void Dispatch(std::function<void()> task);
  // The reader's answers and events, dispatched together after each read.
  void Deliver(std::function<void()> task);
  void FlushDelivered();

  int readFd_;
  int writeFd_;
  int exitFd_;
  int stopFd_;  // eventfd that wakes both threads for shutdown
  Dispatcher dispatcher_;
  DisconnectHandler onDisconnect_;
  std::size_t messageLimit_ = kDefaultMessageLimit;

  // Held by whichever thread reads the pipe, from the read until what it
  // read is dispatched, so messages are handed on in the pipe's order.
  std::mutex readMutex_;
  // Under readMutex_: the message read so far, and whether the one being read
  // went over the limit and is being thrown away.
  std::string partial_;
  bool discarding_ = false;
  std::vector<std::function<void()>> delivered_;
  std::unique_ptr<char[]> waitingBuffer_;  // the creating thread's reads

  bool readWhileWaiting_ = false;
  WaitingReader waitingReader_{*this};
  int watchToken_ = -1;
  int turnFd_ = -1;  // eventfd: the creating thread gives the pipe back
  // Waits of the creating thread that watch the pipe now; the I/O thread
  // leaves the pipe to them for a while.
  std::atomic<int> creatorWaiting_{0};
  // The I/O thread reads whatever the creating thread waits for: a message
  // longer than one read is in progress, or the pipe ended.
  std::atomic<bool> readerTurn_{false};
  // Counts the creating thread's reads, so the I/O thread sees whether it
  // still reads or stopped waiting without reading.
  std::atomic<std::uint64_t> creatorReads_{0};

  std::mutex mutex_;
  std::condition_variable writeReady_;
  std::deque<std::string> outgoing_;
  // A command is being written (by the writer thread or a sender): the next
  // waits, so commands reach the pipe whole and in order.
  bool writing_ = false;
  std::int64_t nextId_ = 1;
  std::unordered_map<std::int64_t, CommandCallback> pending_;
  std::map<std::int64_t, std::shared_ptr<Subscription>> subscriptions_;
  std::atomic<bool> closed_{false};
  bool stopping_ = false;

  std::thread reader_;
  std::thread writer_;
};

}  // namespace engine::devtools
