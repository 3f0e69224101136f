#pragma once
// The COM task allocator: the one allocator whose blocks may cross the engine
// boundary in either direction.

#include "runtime/com/types.h"

LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);

namespace runtime {
// Blocks the task allocator has handed out and not yet taken back; tests use it
// to find leaks across the engine boundary.
long CoTaskMemOutstanding();
}  // namespace runtime
