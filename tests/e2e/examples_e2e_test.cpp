// The example programs as a user builds and runs them, headless.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(ScriptingExample, TheHostAndThePageHearEachOtherAndTheProgramEnds) {
  const std::string command = "timeout 120 " + std::string(VUV_SCRIPTING_EXAMPLE_PATH) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  // The script's value first (the host waits for it); the page's two answers
  // in either order.
  EXPECT_EQ(out.rfind("script: 42\n", 0), 0u) << out;
  EXPECT_NE(out.find("bridge: hello from the page\n"), std::string::npos) << out;
  EXPECT_NE(out.find("message: {\"greeting\":\"hi\",\"count\":3}\n"), std::string::npos) << out;
}

}  // namespace
