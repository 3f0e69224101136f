#pragma once
// What the message queues need from the window manager. Private to
// runtime/window; these take the manager's lock themselves, so the queue code
// calls them only while it holds no queue lock.

#include <optional>
#include <vector>

#include "runtime/window/messages.h"

namespace runtime::detail {

// Posts to the queue of the window's thread, atomically with the window's
// existence so a message can never land after the window is gone.
bool PostToWindow(HWND hwnd, const MSG& msg);

// The window and all its descendants; nullopt when hwnd is not a window.
std::optional<std::vector<HWND>> WindowAndDescendants(HWND hwnd);

// The first visible, invalidated window of the thread (among `accepted`
// unless that is empty); 0 if none. With `validate` the window is marked
// painted: there is no BeginPaint here, so taking WM_PAINT is what validates.
HWND FindWindowToPaint(DWORD threadId, const std::vector<HWND>& accepted, bool validate);

// Removes, without messages, the windows of a thread that is ending: nobody is
// left to run their procedures.
void ForgetThreadWindows(DWORD threadId);

}  // namespace runtime::detail
