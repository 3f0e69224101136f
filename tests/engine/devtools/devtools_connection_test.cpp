/*
 * Runs a DevToolsConnection against a real browser process, covering answers, event routing,
 * protocol errors, and the death of the browser or of the shell that wraps it. A test sends a
 * command, then pumps its own thread's messages until a condition holds or a timeout passes,
 * because callbacks are expected on that thread. The fixture supplies the connection, the process,
 * and the disconnect count and reason. The tests that kill a process read those last two to tell a
 * lost connection from a single failed command.
 */
#include "engine/devtools/devtools_connection.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include <httplib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "browser_fixture.h"

namespace engine::devtools::test {
namespace {

using DevToolsConnectionTest = BrowserFixture;

TEST_F(DevToolsConnectionTest, BrowserAnswersOnTheCreatingThread) {
  auto callerThread = std::this_thread::get_id();
  // Held by shared_ptr and captured by value, so a callback that runs after a failed ASSERT has
  // left the test body still writes to live memory.
  auto answeredOn = std::make_shared<std::thread::id>();
  auto answer = std::make_shared<std::optional<CommandResponse>>();
  connection_->SendCommand("Browser.getVersion", {}, {}, [answer, answeredOn](const CommandResponse& response) {
    *answeredOn = std::this_thread::get_id();
    *answer = response;
  });
  ASSERT_TRUE(PumpUntil([answer] { return answer->has_value(); }));

  ASSERT_TRUE((*answer)->ok()) << (*answer)->error->message;
  EXPECT_NE((*answer)->result.value("product", "").find("Chrome/"), std::string::npos) << (*answer)->result.dump();
  EXPECT_EQ(*answeredOn, callerThread);
}

TEST_F(DevToolsConnectionTest, PageSessionReceivesItsLoadEvent) {
  httplib::Server server;
  std::atomic<bool> served{false};
  server.Get("/page", [&served](const httplib::Request&, httplib::Response& response) {
    served = true;
    response.set_content("<!doctype html><title>t</title><p>hello</p>", "text/html");
  });
  server.set_keep_alive_max_count(1);  // an idle keep-alive would hold up stop()
  // Binding before the server thread starts makes the port known here, and a failed bind gives a
  // value that is not positive.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serverThread([&server] { server.listen_after_bind(); });
  // Declared after the server and the thread, so it is destroyed first, also when an ASSERT
  // returns early. stop() must precede join(), since listen_after_bind() blocks until stopped, and
  // destroying a thread that is still joinable would end the process.
  struct StopServer {
    httplib::Server& server;
    std::thread& thread;
    ~StopServer() {
      server.stop();
      thread.join();
    }
  } stopServer{server, serverThread};

  std::string session = AttachToNewPage();
  ASSERT_FALSE(session.empty());
  // The same event on the browser target, or another session, must not reach
  // this session's handler.
  auto pageLoads = std::make_shared<int>(0);
  auto otherLoads = std::make_shared<int>(0);
  // Subscribed before Page.enable and the navigation, so the load event cannot arrive ahead of its
  // handler.
  connection_->Subscribe(session, "Page.loadEventFired",
                         [pageLoads](const std::string&, const nlohmann::json& params) {
                           if (params.contains("timestamp")) ++*pageLoads;
                         });
  // An empty session id stands for the browser target.
  connection_->Subscribe({}, "Page.loadEventFired", [otherLoads](const std::string&, const nlohmann::json&) { ++*otherLoads; });
  // An empty method name takes every event of the session, so anything misrouted here is counted.
  connection_->Subscribe("another-session", {}, [otherLoads](const std::string&, const nlohmann::json&) { ++*otherLoads; });

  auto enabled = Call("Page.enable", {}, session);
  ASSERT_TRUE(enabled && enabled->ok());
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";
  auto navigated = Call("Page.navigate", {{"url", url}}, session);
  ASSERT_TRUE(navigated && navigated->ok());
  // A navigation that fails to load still gets a successful answer, with the reason in errorText,
  // so ok() alone is not enough.
  EXPECT_FALSE(navigated->result.contains("errorText")) << navigated->result.dump();

  EXPECT_TRUE(PumpUntil([pageLoads] { return *pageLoads > 0; }));
  // Shows that the load event belongs to the served page and not to an error page.
  EXPECT_TRUE(served);
  EXPECT_EQ(*otherLoads, 0);
}

TEST_F(DevToolsConnectionTest, ProtocolErrorsReachTheCallback) {
  std::string session = AttachToNewPage();
  ASSERT_FALSE(session.empty());
  struct Case {
    std::string method;
    nlohmann::json params;
    std::string sessionId;
    int code;
  };
  // Each row fails for a different reason: an unknown method, a known method without its required
  // parameter, and a valid method sent to a session that does not exist.
  const Case cases[] = {
      {"No.suchMethod", nlohmann::json::object(), {}, -32601},
      {"Page.navigate", nlohmann::json::object(), session, -32602},  // url missing
      {"Browser.getVersion", nlohmann::json::object(), "no-such-session", -32001},
  };
  for (const Case& c : cases) {
    auto answer = Call(c.method, c.params, c.sessionId);
    ASSERT_TRUE(answer.has_value()) << c.method;
    ASSERT_FALSE(answer->ok()) << c.method;
    EXPECT_EQ(answer->error->code, c.code) << answer->error->message;
    EXPECT_FALSE(answer->error->message.empty());
    // browserGone is kept for a lost browser; an error the browser itself reports must leave it
    // false.
    EXPECT_FALSE(answer->error->browserGone);
  }
  // An error ends one command, not the connection.
  auto version = Call("Browser.getVersion");
  ASSERT_TRUE(version && version->ok());
  EXPECT_EQ(disconnects_, 0);
}

TEST_F(DevToolsConnectionTest, KilledBrowserFailsPendingCommandsAndDisconnectsOnce) {
  std::string session = AttachToNewPage();
  ASSERT_FALSE(session.empty());
  // Never settles, so the command is still pending when the browser dies.
  auto answer = std::make_shared<std::optional<CommandResponse>>();
  connection_->SendCommand("Runtime.evaluate", {{"expression", "new Promise(() => {})"}, {"awaitPromise", true}},
                           session, [answer](const CommandResponse& response) { *answer = response; });
  // Gives the browser time to answer. An answer here would mean nothing is pending, and the kill
  // below would prove nothing.
  PumpFor(200ms);
  ASSERT_FALSE(answer->has_value());

  ASSERT_EQ(kill(process_->Pid(), SIGKILL), 0);

  // Waits for both effects together, so the test does not depend on which comes first.
  ASSERT_TRUE(PumpUntil([&] { return answer->has_value() && disconnects_ > 0; }));
  ASSERT_FALSE((*answer)->ok());
  EXPECT_TRUE((*answer)->error->browserGone);
  EXPECT_FALSE(disconnectReason_.empty());
  EXPECT_FALSE(connection_->IsConnected());

  // Later commands fail the same way, without a second disconnect.
  auto late = Call("Browser.getVersion");
  ASSERT_TRUE(late.has_value());
  EXPECT_TRUE(!late->ok() && late->error->browserGone);
  // Leaves time for a wrong second disconnect to show before the count is checked.
  PumpFor(200ms);
  EXPECT_EQ(disconnects_, 1);

  ASSERT_TRUE(process_->WaitForExit(kBrowserTimeout));
  EXPECT_TRUE(WIFSIGNALED(*process_->ExitStatus()));
}

// Debian's /usr/bin/chromium-headless-shell runs the browser without exec, so
// our child is a shell and the browser its child, holding the pipe open.
class WrappedBrowserTest : public BrowserFixture {
 protected:
  std::optional<std::string> Executable() override { return "/usr/bin/chromium-headless-shell"; }
};

// Returns the state letter from /proc, or 0 when the process has no readable entry. The command
// name stands in parentheses and may itself contain spaces or ')', so the search is for the last
// ')'. In "42 (sh) S 1" that is index 6, and the letter is at index 8.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  return line[line.rfind(')') + 2];
}

TEST_F(WrappedBrowserTest, WrapperExitEndsTheConnectionAndTerminateSweepsTheBrowser) {
  auto version = Call("Browser.getVersion");
  ASSERT_TRUE(version && version->ok());
  std::ifstream childrenFile("/proc/" + std::to_string(process_->Pid()) + "/task/" +
                             std::to_string(process_->Pid()) + "/children");
  pid_t browser = 0;
  // Reads the first child's pid; a missing or empty list leaves 0, which skips the test.
  childrenFile >> browser;
  if (browser == 0) GTEST_SKIP() << "the wrapper execs the browser here";

  ASSERT_EQ(kill(process_->Pid(), SIGKILL), 0);  // the shell only
  ASSERT_TRUE(PumpUntil([this] { return disconnects_ > 0; }));
  // The browser still holds the pipe open, so the disconnect has to come from the wrapper's exit
  // and not from end of file.
  EXPECT_NE(disconnectReason_.find("exited"), std::string::npos) << disconnectReason_;
  EXPECT_NE(ProcessState(browser), 'Z');  // the browser itself lives on

  process_->Terminate();
  auto deadline = std::chrono::steady_clock::now() + kBrowserTimeout;
  // A killed process stays a zombie, state 'Z', until its parent reaps it, so both 'Z' and a
  // vanished entry count as ended.
  while (ProcessState(browser) != 0 && ProcessState(browser) != 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  char state = ProcessState(browser);
  EXPECT_TRUE(state == 0 || state == 'Z') << state;
}

}  // namespace
}  // namespace engine::devtools::test
