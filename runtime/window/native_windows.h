#pragma once
// Windows of other programs shown inside ours. A browser that draws into a
// top-level window of its own is shown as a window's content this way: the
// other window fills the client area, follows its size and visibility, and
// takes no input of its own, so the pointer's events keep reaching ours.
//
// Call these on the thread that runs the display (the windows' thread).

#include <cstdint>
#include <string>

#include "runtime/com/types.h"

// Whether the display takes in other programs' windows (an X11 display).
// FALSE without a display.
BOOL CanEmbedNativeWindows();

// The native id of a top-level window of the display whose title starts with
// `titlePrefix` (inside a window manager's frame, where one runs); 0 when
// there is none (or no display).
std::uint64_t FindNativeWindow(const std::string& titlePrefix);

// Shows `nativeWindow` as hwnd's content from hwnd's client origin, at the
// client area's full size. While hwnd is hidden the native window is unmapped
// and marked hidden, as a window manager marks a minimized window. A native
// window embedded before is let go; 0 only lets go. A window let go returns,
// unmapped, to the screen's root where it was; so does one whose host window
// is destroyed. Should the host program end, the display puts it back on the
// root itself. FALSE when hwnd is no window or the display cannot embed.
BOOL EmbedNativeWindow(HWND hwnd, std::uint64_t nativeWindow);

// The native window embedded in hwnd; 0 when none.
std::uint64_t GetEmbeddedNativeWindow(HWND hwnd);
