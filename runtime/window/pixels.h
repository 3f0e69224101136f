#pragma once
// Painting a window from a pixel buffer. The window keeps the last pixels it
// was given and shows them whenever the display redraws it, so callers paint
// only when their content changes.

#include <cstdint>

#include "runtime/com/types.h"

// Each pixel is 0xAARRGGBB with straight (not premultiplied) alpha: the
// graphics layer's pixel buffers as they lie in memory. Rows are `stride`
// pixels apart, top to bottom; the pixels are copied before the call returns.
// They are the display's own pixels: where the display scales by 2, a window
// 100 units wide takes 200 pixels across to fill.
// FALSE when hwnd is not a window or the size or stride make no sense.
BOOL BlitWindowPixels(HWND hwnd, const std::uint32_t* pixels, int width, int height, int stride);
