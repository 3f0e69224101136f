/*
 * Converts between colors and pixels, computes with rectangles, and writes fills or scaled images
 * to a surface. Both drawing functions first cut their area down to the clip and the surface,
 * which keeps the loops inside the surface's pixels. Scaling is still measured from the uncut
 * target, so clipping hides part of an image without shifting the rest.
 */
#include "vcl/graphics/pixel_ops.h"

#include <algorithm>
#include <limits>

namespace {

RECT SurfaceRect(const TPixelView& surface) { return {0, 0, surface.Width, surface.Height}; }

// Source over destination with straight alpha; both may be translucent.
TRGBQuad Blend(TRGBQuad src, TRGBQuad dst) {
  const unsigned sa = src.rgbReserved;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  // The destination counts only as far as the source lets it through. Source alpha 128 over an
  // opaque pixel gives da = 127 and outA = 255, so 200 over 100 mixes to (25600 + 12700 + 127) /
  // 255 = 150. outA cannot be zero, since sa = 0 has already returned.
  const unsigned da = dst.rgbReserved * (255 - sa) / 255;
  const unsigned outA = sa + da;
  auto mix = [&](unsigned s, unsigned d) { return static_cast<BYTE>((s * sa + d * da + outA / 2) / outA); };
  return {mix(src.rgbBlue, dst.rgbBlue), mix(src.rgbGreen, dst.rgbGreen), mix(src.rgbRed, dst.rgbRed),
          static_cast<BYTE>(outA)};
}

}  // namespace

TRGBQuad ColorToQuad(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 255};
}

TColor QuadToColor(TRGBQuad pixel) { return RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue); }

LONG ClampToLong(std::int64_t value) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

RECT WideRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return {ClampToLong(left), ClampToLong(top), ClampToLong(right), ClampToLong(bottom)};
}

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Without overlap the edges come out crossed: 0..10 and 20..30 give left 20, right 10. They are
  // reset to zero here.
  if (IsRectEmpty(r)) return {};
  return r;
}

bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void FillPixels(const TPixelView& surface, const RECT& area, TRGBQuad pixel, const RECT& clip) {
  if (surface.Empty()) return;
  const RECT r = IntersectRects(IntersectRects(area, clip), SurfaceRect(surface));
  if (IsRectEmpty(r)) return;
  for (int y = r.top; y < r.bottom; ++y) std::fill(surface.Row(y) + r.left, surface.Row(y) + r.right, pixel);
}

void DrawPixels(const TPixelView& surface, const RECT& target, const TPixelBuffer& source, TPixelBlend blend,
                const RECT& clip) {
  if (surface.Empty() || source.Empty() || IsRectEmpty(target)) return;
  const RECT r = IntersectRects(IntersectRects(target, clip), SurfaceRect(surface));
  if (IsRectEmpty(r)) return;
  // Widened first, because a target clamped to both ends of the LONG range is wider than a LONG
  // can hold.
  const std::int64_t targetWidth = std::int64_t{target.right} - target.left;
  const std::int64_t targetHeight = std::int64_t{target.bottom} - target.top;
  for (int y = r.top; y < r.bottom; ++y) {
    // Maps a target row to a source row, rounding down: a 2-row image in a 4-row target uses rows
    // 0, 0, 1, 1. As y stays below target.bottom, sy stays below the source's height.
    const auto sy = static_cast<int>((std::int64_t{y} - target.top) * source.Height() / targetHeight);
    const TRGBQuad* from = source.Row(sy);
    TRGBQuad* to = surface.Row(y);
    for (int x = r.left; x < r.right; ++x) {
      const auto sx = static_cast<std::size_t>((std::int64_t{x} - target.left) * source.Width() / targetWidth);
      TRGBQuad pixel = from[sx];
      switch (blend) {
        case TPixelBlend::Copy: break;
        case TPixelBlend::CopyOpaque: pixel.rgbReserved = 255; break;
        case TPixelBlend::AlphaBlend: pixel = Blend(pixel, to[x]); break;
      }
      to[x] = pixel;
    }
  }
}
