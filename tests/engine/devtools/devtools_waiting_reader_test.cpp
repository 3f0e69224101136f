// The connection whose creating thread reads the pipe while it waits for
// messages: answers and events still arrive whole, in the pipe's order and on
// that thread, with the I/O thread taking long messages, the pipe's end, and
// whatever a waiting thread leaves unread.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devtools_test_support.h"
#include "engine/devtools/devtools_connection.h"
#include "runtime/window/wait_watch.h"

namespace engine::devtools::test {
namespace {

class WaitingReaderTest : public ::testing::Test {
 protected:
  void Connect(Dispatcher dispatcher) {
    PeerPipes pipes;
    ASSERT_TRUE(OpenPeerPipes(&pipes));
    peerWrite_ = pipes.peerWrites;
    peerRead_ = pipes.peerReads;
    connection_ = std::make_unique<DevToolsConnection>(pipes.connectionReads, pipes.connectionWrites, std::move(dispatcher));
    connection_->SetDisconnectHandler([this](const std::string&) { ++disconnects_; });
    connection_->ReadWhileWaiting();
    connection_->Start();
  }

  void TearDown() override {
    if (peer_.joinable()) peer_.join();
    connection_.reset();
    for (int fd : {peerWrite_, peerRead_}) {
      if (fd >= 0) close(fd);
    }
    PumpFor(0ms);
  }

  void PeerSends(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(peerWrite_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  nlohmann::json PeerReceives() { return ReceiveMessage(peerRead_); }

  std::unique_ptr<DevToolsConnection> connection_;
  std::thread peer_;
  int peerWrite_ = -1;
  int peerRead_ = -1;
  int disconnects_ = 0;
};

TEST_F(WaitingReaderTest, AnswersAndEventsKeepThePipesOrderAndTheCreatingThread) {
  Connect(PostToThisThread());
  constexpr int kCommands = 60;
  const auto self = std::this_thread::get_id();
  auto seen = std::make_shared<std::vector<std::string>>();
  auto elsewhere = std::make_shared<int>(0);
  connection_->Subscribe({}, "T.e", [=](const std::string&, const nlohmann::json& params) {
    if (std::this_thread::get_id() != self) ++*elsewhere;
    seen->push_back("e" + std::to_string(params.value("i", -1)) +
                    (params.value("big", std::string()).size() > 0 ? "big" : ""));
  });
  std::vector<std::string> expected;
  for (int i = 0; i < kCommands; ++i) {
    connection_->SendCommand("T.c", {{"i", i}}, {}, [=](const CommandResponse& response) {
      if (std::this_thread::get_id() != self) ++*elsewhere;
      seen->push_back("a" + std::to_string(response.result.value("i", -1)));
    });
    expected.push_back("e" + std::to_string(i) + (i % 10 == 5 ? "big" : ""));
    expected.push_back("a" + std::to_string(i));
  }
  // For each command an event, then its answer: every tenth event longer
  // than the pipe holds, every seventh answer in two writes a moment apart.
  peer_ = std::thread([this] {
    for (int i = 0; i < kCommands; ++i) {
      const nlohmann::json command = PeerReceives();
      if (!command.is_object()) return;
      nlohmann::json params{{"i", i}};
      if (i % 10 == 5) params["big"] = std::string(300000, 'b');
      PeerSends(nlohmann::json{{"method", "T.e"}, {"params", params}}.dump() + '\0');
      const std::string answer = nlohmann::json{{"id", command["id"]}, {"result", {{"i", i}}}}.dump() + '\0';
      if (i % 7 == 3) {
        PeerSends(answer.substr(0, 5));
        std::this_thread::sleep_for(2ms);
        PeerSends(answer.substr(5));
      } else {
        PeerSends(answer);
      }
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return seen->size() == expected.size(); })) << seen->size();
  EXPECT_EQ(*seen, expected);
  EXPECT_EQ(*elsewhere, 0);
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(WaitingReaderTest, ThePipesEndWhileTheThreadWaitsFailsThePendingCommandAndDisconnectsOnce) {
  Connect(PostToThisThread());
  auto answer = std::make_shared<std::optional<CommandResponse>>();
  connection_->SendCommand("T.c", {}, {}, [answer](const CommandResponse& response) { *answer = response; });
  ASSERT_TRUE(PeerReceives().is_object());
  close(peerWrite_);
  peerWrite_ = -1;
  ASSERT_TRUE(PumpUntil([&] { return answer->has_value() && disconnects_ > 0; }));
  EXPECT_TRUE((*answer)->error && (*answer)->error->browserGone);
  PumpFor(50ms);
  EXPECT_EQ(disconnects_, 1);
}

// Stands for a thread kept inside its wait without reading (a nested loop of
// the window system): holds the wait until the event was heard.
struct StuckInWait final : runtime::WaitWatcher {
  std::atomic<bool>* heard;
  explicit StuckInWait(std::atomic<bool>* flag) : heard(flag) {}
  bool WaitBegins() override {
    const auto deadline = std::chrono::steady_clock::now() + kBrowserTimeout;
    while (!*heard && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return false;
  }
  void WaitEnded() override {}
};

TEST_F(WaitingReaderTest, WhatAWaitingThreadLeavesUnreadTheIoThreadReads) {
  // Tasks run where they are handed on, so the test sees who read.
  Connect([](std::function<void()> task) { task(); });
  std::atomic<bool> heard{false};
  std::atomic<bool> onThisThread{false};
  const auto self = std::this_thread::get_id();
  connection_->Subscribe({}, "T.e", [&](const std::string&, const nlohmann::json&) {
    onThisThread = std::this_thread::get_id() == self;
    heard = true;
  });
  StuckInWait stuck(&heard);
  const int token = runtime::WatchWhileWaiting(peerRead_, &stuck);  // told after the connection
  ASSERT_GE(token, 0);
  PeerSends(std::string(R"({"method":"T.e"})") + '\0');
  WaitMessageTimeout(0);
  runtime::StopWatchingWhileWaiting(token);
  EXPECT_TRUE(heard);
  EXPECT_FALSE(onThisThread);
}

}  // namespace
}  // namespace engine::devtools::test
