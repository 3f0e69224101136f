// The connection against a scripted peer on plain pipes: framing, routing and
// what the browser could send that is not a protocol message.
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devtools_test_support.h"
#include "engine/devtools/devtools_connection.h"

namespace engine::devtools::test {
namespace {

class FakeBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    int toUs[2];
    int fromUs[2];
    ASSERT_EQ(pipe2(toUs, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromUs, O_CLOEXEC), 0);
    peerWrite_ = toUs[1];
    peerRead_ = fromUs[0];
    connection_ = std::make_unique<DevToolsConnection>(toUs[0], fromUs[1], PostToThisThread());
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
  nlohmann::json PeerReceives() {
    std::string text;
    char c;
    while (true) {
      pollfd p{peerRead_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(kBrowserTimeout.count())) <= 0 || read(peerRead_, &c, 1) != 1) return nullptr;
      if (c == '\0') return nlohmann::json::parse(text);
      text.push_back(c);
    }
  }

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
  // Let the reader queue both tasks, but run neither yet.
  auto deadline = std::chrono::steady_clock::now() + kBrowserTimeout;
  while (runtime::PendingMessageCount() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(runtime::PendingMessageCount(), 2u);
  connection_->Unsubscribe(id);
  ASSERT_TRUE(PumpUntil([probe] { return probe->has_value(); }));
  EXPECT_EQ(*calls, 0);
}

TEST_F(FakeBrowser, MalformedInputDisconnectsWithAReason) {
  const char* inputs[] = {"{not json", "[1,2]", R"({"neither":"id nor method"})", R"({"id":"seven"})",
                          R"({"method":"E.v","sessionId":5})"};
  for (const char* input : inputs) {
    TearDown();
    SetUp();
    disconnects_ = 0;
    auto pending = Send("A.one");
    PeerSends(std::string(input) + '\0');
    ASSERT_TRUE(PumpUntil([&] { return pending->has_value() && disconnects_ > 0; })) << input;
    EXPECT_TRUE((*pending)->error && (*pending)->error->browserGone) << input;
    EXPECT_NE(disconnectReason_.find("malformed"), std::string::npos) << disconnectReason_;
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

}  // namespace
}  // namespace engine::devtools::test
