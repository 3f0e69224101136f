// The page's and the browser's processes failing, on the real engine: each
// raises ProcessFailed with its kind, and a view whose renderer is gone
// fails later calls at once instead of leaving them waiting.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

// A running process: its id, its parent's and its command line.
struct Process {
  pid_t id = 0;
  pid_t parent = 0;
  std::string commandLine;  // arguments separated by NULs
};

std::vector<Process> RunningProcesses() {
  std::vector<Process> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    Process process;
    process.id = std::stoi(name);
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    process.commandLine.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    std::ifstream stat(entry.path() / "stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    rest >> state >> process.parent;
    found.push_back(process);
  }
  return found;
}

// This program's descendants (its browser's processes) of type `type`.
std::vector<pid_t> BrowserHelpers(const std::string& type) {
  const std::vector<Process> processes = RunningProcesses();
  std::vector<pid_t> family{getpid()};
  // Parents come before their children in no particular order: widen until
  // nothing changes.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Process& process : processes) {
      if (std::find(family.begin(), family.end(), process.parent) != family.end() &&
          std::find(family.begin(), family.end(), process.id) == family.end()) {
        family.push_back(process.id);
        grew = true;
      }
    }
  }
  std::vector<pid_t> helpers;
  for (const Process& process : processes) {
    if (std::find(family.begin(), family.end(), process.id) != family.end() &&
        process.commandLine.find(type) != std::string::npos) {
      helpers.push_back(process.id);
    }
  }
  return helpers;
}

class ProcessFailures : public OnAPage {
 protected:
  void SetUp() override {
    OnAPage::SetUp();
    if (HasFatalFailure()) return;
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_ProcessFailed(MakeHandler<ICoreWebView2ProcessFailedEventHandler>(
                                              [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                                COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                                args->get_ProcessFailedKind(&kind);
                                                failures_.push_back(kind);
                                              })
                                              .Get(),
                                          &token),
              S_OK);
  }

  bool FailureSeen(COREWEBVIEW2_PROCESS_FAILED_KIND kind, std::chrono::seconds within) {
    return PumpUntil([&] { return std::find(failures_.begin(), failures_.end(), kind) != failures_.end(); },
                     within);
  }

  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures_;
};

TEST_F(ProcessFailures, ACrashedRendererIsReportedAndLaterCallsFailAtOnce) {
  // The renderer ends before it could answer.
  ASSERT_EQ(webView_.As<ICoreWebView2_2>()->CallDevToolsProtocolMethod(
                u"Page.crash", u"{}",
                MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([](HRESULT, LPCWSTR) {}).Get()),
            S_OK);
  ASSERT_TRUE(FailureSeen(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, std::chrono::seconds(10)));
  bool answered = false;
  const HRESULT hr = webView_->ExecuteScript(
      u"1", MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT, LPCWSTR) { answered = true; }).Get());
  EXPECT_TRUE(FAILED(hr)) << "a script for a page without a renderer was taken";
  EXPECT_FALSE(answered);
  EXPECT_TRUE(FAILED(webView_->Navigate(runtime::FromUtf8(engine_->Url("/page.html")).c_str())));
}

TEST_F(ProcessFailures, ABusyPageIsReportedUnresponsiveAndAnswersAgainAfterwards) {
  // Busy for longer than the engine waits for the page's main thread.
  webView_->ExecuteScript(u"const end = Date.now() + 14000; while (Date.now() < end) {} 'done'", nullptr);
  EXPECT_TRUE(FailureSeen(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, std::chrono::seconds(30)));
  EXPECT_EQ(Evaluate(webView_.Get(), "'back'"), "\"back\"");
  EXPECT_EQ(std::count(failures_.begin(), failures_.end(), COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
            1)
      << "one hang, one report";
}

TEST_F(ProcessFailures, TheBrowsersHelperProcessesEndingAreReportedByKind) {
  struct Case {
    const char* type;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  };
  const Case cases[] = {
      {"--type=gpu-process", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
      {"--utility-sub-type=network.mojom.NetworkService", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    failures_.clear();
    const std::vector<pid_t> helpers = BrowserHelpers(c.type);
    ASSERT_EQ(helpers.size(), 1u);
    ASSERT_EQ(kill(helpers[0], SIGKILL), 0);
    EXPECT_TRUE(FailureSeen(c.kind, std::chrono::seconds(10)));
    // The browser goes on, and so does the page.
    EXPECT_EQ(Evaluate(webView_.Get(), "1 + 1"), "2");
  }
}

}  // namespace
}  // namespace conformance
