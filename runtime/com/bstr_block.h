#pragma once
// The layout of a BSTR: a task-allocator block holding a 4-byte byte count,
// the characters and a zero character; the BSTR points at the characters.
// Inline, so that a library which takes only the task allocator from its
// host (the engine's loader) makes and frees strings the host's
// SysAllocString and SysFreeString agree with.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/com/automation.h"
#include "runtime/com/task_memory.h"

namespace runtime::bstr {

inline constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// Byte lengths stay well inside the 32-bit prefix.
inline constexpr std::size_t kMaxBytes = 0x7FFFFFF0u;

// A copy of `bytes` bytes of `data` (zeros when data is null); null when too
// long or out of memory. From the task allocator, so strings leaked across
// the engine boundary show in runtime::CoTaskMemOutstanding().
inline BSTR Alloc(const void* data, std::size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // Room for a whole zero character after an odd byte count as well.
  const std::size_t tail = sizeof(OLECHAR) + (bytes & 1);
  auto* block = static_cast<char*>(CoTaskMemAlloc(kPrefix + bytes + tail));
  if (!block) return nullptr;
  const auto length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  char* text = block + kPrefix;
  if (data) {
    std::memcpy(text, data, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  std::memset(text + bytes, 0, tail);
  return reinterpret_cast<BSTR>(text);
}

inline std::uint32_t Bytes(BSTR text) {
  std::uint32_t bytes = 0;
  if (text) std::memcpy(&bytes, reinterpret_cast<const char*>(text) - kPrefix, kPrefix);
  return bytes;
}

inline void Free(BSTR text) {
  if (text) CoTaskMemFree(reinterpret_cast<char*>(text) - kPrefix);
}

}  // namespace runtime::bstr
