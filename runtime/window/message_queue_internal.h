#pragma once
// What the window manager needs from the per-thread message queues. Private to
// runtime/window.
//
// Lock order: the window manager's lock, then the queue registry's, then a
// queue's own. Queue code never calls into the window manager while it holds a
// queue lock, so the manager may call these while holding its own.

#include "runtime/window/messages.h"

namespace runtime::detail {

// Creates the calling thread's queue if it has none yet (a thread gets one
// when it creates its first window, as on the platform).
void EnsureCurrentThreadQueue();

// Appends to a thread's queue; false when the thread has no queue (any more).
bool PostToThreadQueue(DWORD threadId, const MSG& msg);

// Drops the messages waiting for a window that is going away.
void RemoveWindowMessages(DWORD threadId, HWND hwnd);

// Whether some window of the thread waits for WM_PAINT; keeps the thread's
// wake-up descriptor readable and its GetMessageW awake while it does.
void SetPaintPending(DWORD threadId, bool pending);

}  // namespace runtime::detail
