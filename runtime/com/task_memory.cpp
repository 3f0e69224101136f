/*
 * Wraps malloc, realloc and free with an atomic count of live blocks.
 */
#include "runtime/com/task_memory.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> outstanding{0};
}

LPVOID CoTaskMemAlloc(SIZE_T size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) ++outstanding;
  return block;
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
  if (!block) return CoTaskMemAlloc(size);
  // Resizing keeps the count: one block stays one block, and a failed realloc leaves the old one
  // allocated.
  return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block) {
  if (!block) return;
  --outstanding;
  std::free(block);
}

long runtime::CoTaskMemOutstanding() { return outstanding.load(); }
