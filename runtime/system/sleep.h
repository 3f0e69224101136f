#pragma once
// Suspends the calling thread.

#include "runtime/com/types.h"

// Sleeps at least `milliseconds`; 0 gives up the rest of the time slice and
// 0xFFFFFFFF (INFINITE) never returns, as on the platform.
void Sleep(DWORD milliseconds);
