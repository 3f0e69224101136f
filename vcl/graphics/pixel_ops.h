#pragma once
// Pixel operations the canvas and the graphics share: color conversion,
// filling, and drawing one image onto a surface, scaled and clipped.

#include "vcl/graphics/color.h"
#include "vcl/graphics/pixel_buffer.h"

// A color as an opaque pixel (system colors resolved).
TRGBQuad ColorToQuad(TColor color);
// The color of a pixel, alpha dropped.
TColor QuadToColor(TRGBQuad pixel);

LONG ClampToLong(std::int64_t value);
// A rectangle from wide coordinates, clamped, so that edges computed near the
// ends of the integer range do not wrap around.
RECT WideRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);

// Intersection; empty (all zero) when the rectangles do not overlap.
RECT IntersectRects(const RECT& a, const RECT& b);
bool IsRectEmpty(const RECT& r);

// Fills the part of `area` inside both the surface and `clip`.
void FillPixels(const TPixelView& surface, const RECT& area, TRGBQuad pixel, const RECT& clip);

enum class TPixelBlend {
  Copy,        // pixels replace the surface's, alpha included
  CopyOpaque,  // as Copy, but the result is opaque (the source's alpha is not meaningful)
  AlphaBlend,  // source over surface, by the source's alpha
};

// Draws `source` into `target` (scaled by nearest neighbour when the sizes
// differ), limited to the surface and `clip`.
void DrawPixels(const TPixelView& surface, const RECT& target, const TPixelBuffer& source, TPixelBlend blend,
                const RECT& clip);
