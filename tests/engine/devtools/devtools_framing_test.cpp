// The connection against a scripted peer on plain pipes: framing, routing and
// what the browser could send that is not a protocol message.
#include <algorithm>
#include <csignal>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devtools_test_support.h"
#include "engine/devtools/devtools_connection.h"

namespace engine::devtools::test {
namespace {

class FakeBrowser : public ::testing::Test {
 protected:
  void SetUp() override { Connect(); }

  void Connect(std::size_t messageLimit = DevToolsConnection::kDefaultMessageLimit) {
    PeerPipes pipes;
    ASSERT_TRUE(OpenPeerPipes(&pipes));
    peerWrite_ = pipes.peerWrites;
    peerRead_ = pipes.peerReads;
    connection_ = std::make_unique<DevToolsConnection>(pipes.connectionReads, pipes.connectionWrites, PostToThisThread());
    connection_->SetMessageLimit(messageLimit);
    connection_->SetDisconnectHandler([this](const std::string& reason) {
      ++disconnects_;
      disconnectReason_ = reason;
    });
    connection_->Start();
  }

  void TearDown() override {
    connection_.reset();
    ClosePeer();
    PumpFor(0ms);
    disconnects_ = 0;
    disconnectReason_.clear();
  }

  void ClosePeer() {
    for (int* fd : {&peerWrite_, &peerRead_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  void PeerSends(const std::string& bytes) {
    ASSERT_EQ(write(peerWrite_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next message the connection wrote, parsed.
  nlohmann::json PeerReceives() { return ReceiveMessage(peerRead_); }

  std::shared_ptr<std::optional<CommandResponse>> Send(const std::string& method, const std::string& session = {}) {
    auto answer = std::make_shared<std::optional<CommandResponse>>();
    connection_->SendCommand(method, {{"x", 1}}, session, [answer](const CommandResponse& r) { *answer = r; });
    return answer;
  }

  std::unique_ptr<DevToolsConnection> connection_;
  int peerWrite_ = -1;
  int peerRead_ = -1;
  int disconnects_ = 0;
  std::string disconnectReason_;
};

TEST_F(FakeBrowser, SendsFramedCommandsAndRoutesSplitAndJoinedMessages) {
  auto first = Send("A.one");
  auto second = Send("B.two", "S1");
  nlohmann::json one = PeerReceives();
  nlohmann::json two = PeerReceives();
  ASSERT_TRUE(one.is_object() && two.is_object());
  EXPECT_EQ(one["method"], "A.one");
  EXPECT_FALSE(one.contains("sessionId"));
  EXPECT_EQ(two["method"], "B.two");
  EXPECT_EQ(two["sessionId"], "S1");
  EXPECT_EQ(two["params"]["x"], 1);
  EXPECT_NE(one["id"], two["id"]);

  auto events = std::make_shared<std::vector<std::string>>();
  connection_->Subscribe("S1", {}, [events](const std::string& method, const nlohmann::json& params) {
    events->push_back(method + ":" + params.value("v", ""));
  });

  // One response cut in two writes; an event and an error in one write.
  std::string answerOne = nlohmann::json{{"id", one["id"]}, {"result", {{"ok", true}}}}.dump();
  PeerSends(answerOne.substr(0, 7));
  PumpFor(50ms);
  EXPECT_FALSE(first->has_value());
  PeerSends(answerOne.substr(7) + '\0');
  PeerSends(nlohmann::json{{"method", "B.happened"}, {"params", {{"v", "1"}}}, {"sessionId", "S1"}}.dump() + '\0' +
            nlohmann::json{{"id", two["id"]}, {"error", {{"code", -32000}, {"message", "nope"}}}}.dump() + '\0');

  ASSERT_TRUE(PumpUntil([&] { return first->has_value() && second->has_value() && !events->empty(); }));
  EXPECT_TRUE((*first)->ok());
  EXPECT_EQ((*first)->result, (nlohmann::json{{"ok", true}}));
  ASSERT_FALSE((*second)->ok());
  EXPECT_EQ((*second)->error->code, -32000);
  EXPECT_EQ((*second)->error->message, "nope");
  EXPECT_EQ(*events, std::vector<std::string>{"B.happened:1"});
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(FakeBrowser, UnsubscribedHandlerMissesQueuedEvents) {
  auto calls = std::make_shared<int>(0);
  auto id = connection_->Subscribe({}, "E.v", [calls](const std::string&, const nlohmann::json&) { ++*calls; });
  PeerSends(std::string(R"({"method":"E.v"})") + '\0');
  auto probe = Send("P.probe");
  nlohmann::json sent = PeerReceives();
  PeerSends(nlohmann::json{{"id", sent["id"]}, {"result", nlohmann::json::object()}}.dump() + '\0');
  // Let the reader queue the event (alone, or with the answer when one read
  // brought both), but not run it yet.
  auto deadline = std::chrono::steady_clock::now() + kBrowserTimeout;
  while (runtime::PendingMessageCount() < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(runtime::PendingMessageCount(), 1u);
  connection_->Unsubscribe(id);
  ASSERT_TRUE(PumpUntil([probe] { return probe->has_value(); }));
  EXPECT_EQ(*calls, 0);
}

// A response of `size` bytes exactly, not counting its NUL.
std::string ResponseOfSize(const std::string& id, std::size_t size) {
  std::string text = R"({"id":)" + id + R"(,"result":{"pad":""}})";
  return text.insert(text.size() - 3, size - text.size(), 'x');
}

// What the browser may send that is no protocol message, each followed by a
// good answer and an event that must still arrive. "ID" stands for the id of
// the pending command, so a bad input that were taken for its answer shows.
struct BadInput {
  std::string name;
  std::string bytes;        // framing included
  std::string logged;       // in the one line on stderr
  std::size_t limit = DevToolsConnection::kDefaultMessageLimit;
};

const std::string kLongGarbage = "<" + std::string(4000, 'g') + ">";

std::vector<BadInput> BadInputs() {
  const std::size_t limit = 1024;
  return {
      {"not json", std::string("{not json") + '\0', "not JSON"},
      {"garbage after a value", std::string(R"({"id":ID,"result":{}} x)") + '\0', "not JSON"},
      {"binary", std::string("\x01\xff\xfe{", 4) + '\0', "not JSON"},
      {"long garbage", kLongGarbage + '\0', "not JSON"},
      {"empty", std::string(1, '\0'), "empty"},
      {"cut short", std::string(R"({"id":ID,"result":{"ok":)") + '\0', "cut short"},
      {"array", std::string("[1,2]") + '\0', "not a JSON object"},
      {"number", std::string("42") + '\0', "not a JSON object"},
      {"neither id nor method", std::string(R"({"neither":"id nor method"})") + '\0', "neither"},
      {"method not a string", std::string(R"({"method":5})") + '\0', "neither"},
      {"string id", std::string(R"({"id":"ID","result":{}})") + '\0', "not an integer"},
      {"fractional id", std::string(R"({"id":ID.5,"result":{}})") + '\0', "not an integer"},
      {"unknown id", std::string(R"({"id":987654,"result":{"from":"stray"}})") + '\0', "no pending command"},
      {"session not a string", std::string(R"({"method":"E.v","sessionId":5})") + '\0', "session id"},
      {"params not an object", std::string(R"({"method":"E.v","params":[1]})") + '\0', "params"},
      // Answers to no command of ours (an answer to one fails it: below).
      {"over the limit in one write", ResponseOfSize("987654", limit + 8) + '\0', "longer than 1024 bytes", limit},
      // Many reads long, so the discarding carries over from read to read.
      {"far over the limit", ResponseOfSize("987654", 1 << 20) + '\0', "longer than 1024 bytes", limit},
  };
}

TEST_F(FakeBrowser, SkipsWhatIsNoProtocolMessageAndGoesOn) {
  for (const BadInput& input : BadInputs()) {
    SCOPED_TRACE(input.name);
    TearDown();
    Connect(input.limit);
    auto events = std::make_shared<std::vector<std::string>>();
    connection_->Subscribe({}, {}, [events](const std::string& method, const nlohmann::json&) {
      events->push_back(method);
    });
    auto pending = Send("A.one");
    nlohmann::json sent = PeerReceives();
    ASSERT_TRUE(sent.is_object());
    std::string bad = input.bytes;
    for (std::size_t at; (at = bad.find("ID")) != std::string::npos;) bad.replace(at, 2, sent["id"].dump());

    testing::internal::CaptureStderr();
    PeerSends(bad);
    PeerSends(nlohmann::json{{"id", sent["id"]}, {"result", {{"from", "good"}}}}.dump() + '\0' +
              R"({"method":"E.after","params":{}})" + '\0');
    bool delivered = PumpUntil([&] { return pending->has_value() && !events->empty(); });
    std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(delivered);
    ASSERT_TRUE((*pending)->ok()) << (*pending)->error->message;
    EXPECT_EQ((*pending)->result, (nlohmann::json{{"from", "good"}}));
    EXPECT_EQ(*events, std::vector<std::string>{"E.after"});
    EXPECT_EQ(disconnects_, 0) << disconnectReason_;
    EXPECT_TRUE(connection_->IsConnected());
    // One short line with the reason, never the message itself.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(input.logged), std::string::npos) << log;
    EXPECT_LT(log.size(), 300u) << log;
  }
}

TEST_F(FakeBrowser, AMessageAtTheLimitIsTakenOneByteMoreIsNot) {
  const std::size_t limit = 4096;
  TearDown();
  Connect(limit);
  auto first = Send("A.one");
  auto second = Send("A.two");
  nlohmann::json one = PeerReceives();
  nlohmann::json two = PeerReceives();
  ASSERT_TRUE(one.is_object() && two.is_object());

  testing::internal::CaptureStderr();
  // Split across writes, so the limit counts the whole message, not a read.
  std::string atLimit = ResponseOfSize(one["id"].dump(), limit);
  PeerSends(atLimit.substr(0, limit / 2));
  PumpFor(20ms);
  PeerSends(atLimit.substr(limit / 2) + '\0');
  std::string overLimit = ResponseOfSize(two["id"].dump(), limit + 1);
  PeerSends(overLimit.substr(0, limit / 2));
  PumpFor(20ms);
  PeerSends(overLimit.substr(limit / 2) + '\0');
  bool answered = PumpUntil([&] { return first->has_value() && second->has_value(); });
  std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(answered);
  ASSERT_TRUE((*first)->ok());
  EXPECT_EQ(nlohmann::json({{"id", one["id"]}, {"result", (*first)->result}}).dump().size(), limit)
      << "the message at the limit arrived whole";
  // Dropped, its command fails rather than wait for an answer that never comes.
  ASSERT_FALSE((*second)->ok());
  EXPECT_TRUE((*second)->error->tooLong);
  EXPECT_NE((*second)->error->message.find("longer than 4096 bytes"), std::string::npos) << (*second)->error->message;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// An answer we cannot read still ends its command, once, and only that one.
TEST_F(FakeBrowser, AMalformedAnswerFailsItsCommandOnly) {
  const char* answers[] = {R"({"id":ID,"error":5})", R"({"id":ID,"result":[1]})", R"({"id":ID,"result":"yes"})"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    TearDown();
    Connect();
    auto broken = Send("A.one");
    auto later = Send("A.two");
    nlohmann::json one = PeerReceives();
    nlohmann::json two = PeerReceives();
    ASSERT_TRUE(one.is_object() && two.is_object());
    std::string text = answer;
    text.replace(text.find("ID"), 2, one["id"].dump());

    testing::internal::CaptureStderr();
    PeerSends(text + '\0');
    // A second answer for the same command must not run its callback again.
    PeerSends(nlohmann::json{{"id", one["id"]}, {"result", nlohmann::json::object()}}.dump() + '\0');
    PeerSends(nlohmann::json{{"id", two["id"]}, {"result", {{"from", "good"}}}}.dump() + '\0');
    bool answered = PumpUntil([&] { return broken->has_value() && later->has_value(); });
    std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(answered);
    ASSERT_FALSE((*broken)->ok());
    EXPECT_FALSE((*broken)->error->browserGone);
    ASSERT_TRUE((*later)->ok());
    EXPECT_EQ((*later)->result, (nlohmann::json{{"from", "good"}}));
    EXPECT_EQ(disconnects_, 0);
    // The malformed answer and the duplicate are both reported.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  }
}

TEST_F(FakeBrowser, ClosedPipeFailsEverythingAndDisconnectsOnce) {
  auto pending = Send("A.one");
  ASSERT_TRUE(PeerReceives().is_object());
  ClosePeer();
  ASSERT_TRUE(PumpUntil([&] { return pending->has_value() && disconnects_ > 0; }));
  EXPECT_TRUE((*pending)->error->browserGone);

  auto late = Send("A.two");
  ASSERT_TRUE(PumpUntil([late] { return late->has_value(); }));
  EXPECT_TRUE((*late)->error->browserGone);
  PumpFor(100ms);
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(FakeBrowser, ClosingOurSideFailsPendingWithoutDisconnect) {
  auto pending = Send("A.one");
  connection_.reset();
  ASSERT_TRUE(PumpUntil([pending] { return pending->has_value(); }));
  EXPECT_TRUE((*pending)->error->browserGone);
  EXPECT_EQ(disconnects_, 0);
}

// Commands are written from the sending thread when nothing is ahead of
// them, else by the writer thread: from several threads at once, with
// commands larger than the pipe holds, each still arrives whole and each
// thread's in the order sent.
TEST_F(FakeBrowser, CommandsFromSeveralThreadsArriveWholeAndInOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 60;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        // Every seventh is larger than the pipe's buffer.
        const std::string filler(i % 7 == 0 ? 200000 : 10, static_cast<char>('a' + t));
        connection_->SendCommand("T.send", {{"thread", t}, {"n", i}, {"filler", filler}}, {}, {});
      }
    });
  }
  // Read in large pieces: the commands come to megabytes.
  std::string buffer;
  auto receive = [&]() -> nlohmann::json {
    for (;;) {
      if (const auto end = buffer.find('\0'); end != std::string::npos) {
        auto message = nlohmann::json::parse(buffer.substr(0, end), nullptr, false);
        buffer.erase(0, end + 1);
        return message;
      }
      pollfd p{peerRead_, POLLIN, 0};
      char chunk[1 << 16];
      if (poll(&p, 1, static_cast<int>(kBrowserTimeout.count())) <= 0) return nullptr;
      const ssize_t n = read(peerRead_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  };
  std::map<int, int> next;  // thread -> the number it sends next
  for (int received = 0; received < kThreads * kEach; ++received) {
    const nlohmann::json message = receive();
    ASSERT_TRUE(message.is_object()) << "message " << received << " is not whole";
    const int thread = message["params"]["thread"];
    const std::string& filler = message["params"]["filler"].get_ref<const std::string&>();
    EXPECT_EQ(message["params"]["n"], next[thread]) << "thread " << thread;
    EXPECT_EQ(filler, std::string(filler.size(), static_cast<char>('a' + thread)));
    next[thread] = message["params"]["n"].get<int>() + 1;
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(disconnects_, 0);
}

// A host need not ignore SIGPIPE: a command written from its thread into a
// pipe the browser closed fails the command, and no signal is left for it.
TEST_F(FakeBrowser, WritingIntoAClosedPipeFailsTheCommandWithoutSignallingTheSender) {
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  close(peerRead_);  // the browser's input; its output stays open
  peerRead_ = -1;
  auto failed = Send("A.one");
  ASSERT_TRUE(PumpUntil([&] { return failed->has_value() && disconnects_ > 0; }));
  EXPECT_TRUE((*failed)->error->browserGone);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace engine::devtools::test
