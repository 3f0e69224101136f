#include "bench/windowed_browser.h"

#include "engine/devtools/browser_process.h"

namespace bench {

namespace {

// The client with the process it talks to, as the engine started it.
class WindowedBrowser final : public BrowserPipe {
 public:
  WindowedBrowser(std::unique_ptr<engine::devtools::BrowserProcess> process, int in, int out)
      : BrowserPipe(in, out), process_(std::move(process)) {}
  ~WindowedBrowser() override {
    Close();
    process_.reset();  // SIGTERM to the group, then SIGKILL; reaped
  }

 private:
  std::unique_ptr<engine::devtools::BrowserProcess> process_;
};

}  // namespace

std::unique_ptr<BrowserPipe> LaunchWindowedBrowser(const std::string& executable, const std::string& profile,
                                                   std::string* error) {
  engine::devtools::LaunchOptions options;
  options.executable = executable;
  options.userDataFolder = profile;
  options.windowed = true;
  auto process = engine::devtools::BrowserProcess::Launch(options, error);
  if (!process) return nullptr;
  const int in = process->TakeReadFd();
  const int out = process->TakeWriteFd();
  return std::make_unique<WindowedBrowser>(std::move(process), in, out);
}

}  // namespace bench
