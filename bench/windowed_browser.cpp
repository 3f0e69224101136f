#include "bench/windowed_browser.h"

#include "engine/devtools/browser_process.h"

namespace bench {

std::unique_ptr<WindowedBrowser> WindowedBrowser::Launch(const std::string& executable, const std::string& profile,
                                                         std::string* error) {
  engine::devtools::LaunchOptions options;
  options.executable = executable;
  options.userDataFolder = profile;
  options.windowed = true;
  auto process = engine::devtools::BrowserProcess::Launch(options, error);
  if (!process) return nullptr;
  const int in = process->TakeReadFd();
  const int out = process->TakeWriteFd();
  return std::unique_ptr<WindowedBrowser>(new WindowedBrowser(std::move(process), in, out));
}

WindowedBrowser::WindowedBrowser(std::unique_ptr<engine::devtools::BrowserProcess> process, int in, int out)
    : BrowserPipe(in, out), process_(std::move(process)) {}

WindowedBrowser::~WindowedBrowser() {
  Close();
  process_.reset();  // SIGTERM to the group, then SIGKILL; reaped
}

}  // namespace bench
