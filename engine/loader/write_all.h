#pragma once
// Writing a whole block to a file.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace engine::loader {

// Writes all of `bytes` to `fd`, again after an interruption: 0, or why it
// could not (a write that took nothing counts as a full disk).
inline int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace engine::loader
