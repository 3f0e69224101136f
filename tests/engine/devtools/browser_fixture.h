#pragma once
// A real browser with a connection over its pipe, callbacks on the test thread.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "devtools_test_support.h"
#include "engine/devtools/browser_locator.h"
#include "engine/devtools/browser_process.h"
#include "engine/devtools/devtools_connection.h"

namespace engine::devtools::test {

class BrowserFixture : public ::testing::Test {
 protected:
  // The browser to start; subclasses pick another.
  virtual std::optional<std::string> Executable() { return FindBrowserExecutable(); }

  void SetUp() override {
    auto executable = Executable();
    ASSERT_TRUE(executable.has_value()) << "no browser installed";
    ASSERT_FALSE(folder_.path().empty());
    options_.executable = *executable;
    options_.userDataFolder = folder_ / "profile";
    options_.language = "en-US";
    std::string error;
    process_ = BrowserProcess::Launch(options_, &error);
    ASSERT_TRUE(process_) << error;
    connection_ = std::make_unique<DevToolsConnection>(process_->TakeReadFd(), process_->TakeWriteFd(),
                                                       PostToThisThread(), process_->TakeExitFd());
    connection_->SetDisconnectHandler([this](const std::string& reason) {
      ++disconnects_;
      disconnectReason_ = reason;
    });
    connection_->Start();
  }

  void TearDown() override {
    connection_.reset();
    if (process_) process_->Terminate();
    // Callbacks still queued refer to this fixture: run them while it lives.
    PumpFor(0ms);
  }

  // Sends a command and waits for its answer; nothing on timeout.
  std::optional<CommandResponse> Call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                                      const std::string& sessionId = {}) {
    auto answer = std::make_shared<std::optional<CommandResponse>>();
    connection_->SendCommand(method, std::move(params), sessionId,
                             [answer](const CommandResponse& response) { *answer = response; });
    PumpUntil([answer] { return answer->has_value(); });
    return *answer;
  }

  // A fresh page target attached with a flat session.
  std::string AttachToNewPage() {
    auto created = Call("Target.createTarget", {{"url", "about:blank"}});
    if (!created || !created->ok()) return {};
    auto attached =
        Call("Target.attachToTarget", {{"targetId", created->result.value("targetId", "")}, {"flatten", true}});
    if (!attached || !attached->ok()) return {};
    return attached->result.value("sessionId", "");
  }

  TempFolder folder_;
  LaunchOptions options_;
  std::unique_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsConnection> connection_;
  int disconnects_ = 0;
  std::string disconnectReason_;
};

}  // namespace engine::devtools::test
