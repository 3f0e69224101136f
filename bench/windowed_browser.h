#pragma once
// The full browser started as the engine starts it when pages get windows of
// their own (the engine's command line with `windowed`), driven the least
// way: the same pipe client as RawBrowser's. The floor for the own-window
// path: nothing sits between the page's window and the display.

#include <memory>
#include <string>

#include "bench/raw_browser.h"

namespace bench {

// Null with `error` set when the browser cannot be started. Ending the
// client closes the pipe, then ends the browser, its windows with it.
std::unique_ptr<BrowserPipe> LaunchWindowedBrowser(const std::string& executable, const std::string& profile,
                                                   std::string* error);

}  // namespace bench
