#pragma once
// The full browser started as the engine starts it when pages get windows of
// their own (the engine's command line with `windowed`), driven the least
// way: the same pipe client as RawBrowser's. The floor for the own-window
// path: nothing sits between the page's window and the display.

#include <memory>
#include <string>

#include "bench/raw_browser.h"

namespace engine::devtools {
class BrowserProcess;
}

namespace bench {

class WindowedBrowser : public BrowserPipe {
 public:
  // Null with `error` set when the browser cannot be started.
  static std::unique_ptr<WindowedBrowser> Launch(const std::string& executable, const std::string& profile,
                                                 std::string* error);
  // Closes the pipe, then ends the browser, its windows with it.
  ~WindowedBrowser();

 private:
  WindowedBrowser(std::unique_ptr<engine::devtools::BrowserProcess> process, int in, int out);

  std::unique_ptr<engine::devtools::BrowserProcess> process_;
};

}  // namespace bench
