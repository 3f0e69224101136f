#pragma once
// Helpers shared by the DevTools transport tests: temporary folders, fake
// executables and a message loop pumped with a deadline.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The two pipes between a connection and a scripted peer standing for the
// browser; false when they cannot be made.
struct PeerPipes {
  int connectionReads = -1;   // the peer's output
  int connectionWrites = -1;  // the peer's input
  int peerWrites = -1;
  int peerReads = -1;
};
inline bool OpenPeerPipes(PeerPipes* pipes) {
  int toConnection[2];
  int fromConnection[2];
  if (pipe2(toConnection, O_CLOEXEC) != 0) return false;
  if (pipe2(fromConnection, O_CLOEXEC) != 0) {
    close(toConnection[0]);
    close(toConnection[1]);
    return false;
  }
  *pipes = {toConnection[0], fromConnection[1], toConnection[1], fromConnection[0]};
  return true;
}

// The next NUL-framed message read from `fd`, parsed; null on time out or a
// closed pipe.
inline nlohmann::json ReceiveMessage(int fd) {
  std::string text;
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kBrowserTimeout.count())) <= 0 || read(fd, &c, 1) != 1) return nullptr;
    if (c == '\0') return nlohmann::json::parse(text);
    text.push_back(c);
  }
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
