#pragma once
// Helpers shared by the DevTools transport tests: temporary folders, fake
// executables and a message loop pumped with a deadline.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "engine/devtools/devtools_connection.h"
#include "runtime/window/messages.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"

namespace engine::devtools::test {

using namespace std::chrono_literals;

// Every wait on the browser gives up after this.
inline constexpr std::chrono::milliseconds kBrowserTimeout = 15s;


// A shell script standing in for a browser.
inline std::string WriteScript(const std::string& path, const std::string& body, bool executable = true) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), executable ? 0755 : 0644);
  return path;
}

// Posts to the calling thread's queue, as the engine does.
inline Dispatcher PostToThisThread() {
  runtime::MessageQueueWakeFd();  // the queue has to exist before anyone posts
  return [thread = GetCurrentThreadId()](std::function<void()> task) { runtime::PostTask(thread, std::move(task)); };
}

// Runs this thread's posted tasks until `done` holds or the timeout passes.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kBrowserTimeout) {
  return PumpMessagesUntil(done, timeout);
}

// Runs whatever is queued now and what arrives within `period`.
inline void PumpFor(std::chrono::milliseconds period) {
  PumpUntil([] { return false; }, period);
}

}  // namespace engine::devtools::test
