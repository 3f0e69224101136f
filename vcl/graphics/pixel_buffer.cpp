/*
 * Enforces the shared size limits and resizes pixel storage, building the new block completely
 * before the members change so that a failure costs nothing.
 */
#include "vcl/graphics/pixel_buffer.h"

#include <algorithm>
#include <new>

#include "vcl/graphics/graphics_errors.h"

void CheckGraphicSize(std::int64_t width, std::int64_t height) {
  const auto size = runtime::IntToStr(width) + u" x " + runtime::IntToStr(height);
  if (width < 0 || height < 0) throw EInvalidGraphicOperation(u"Invalid image size " + size);
  // The sides are tested first, so the product cannot overflow. 32768 x 2048 is exactly 2^26
  // pixels and passes; 32768 x 2049 does not.
  if (width > MaxGraphicSide || height > MaxGraphicSide || width * height > MaxGraphicPixels) {
    throw EInvalidGraphicOperation(u"Image size " + size + u" is too large");
  }
}

TPixelBuffer::TPixelBuffer(int width, int height) { Resize(width, height); }

void TPixelBuffer::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  CheckGraphicSize(width, height);
  std::vector<TRGBQuad> resized;
  try {
    resized.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    throw EInvalidGraphicOperation(u"Not enough memory for an image of " + runtime::IntToStr(width) + u" x " +
                                   runtime::IntToStr(height));
  }
  const int keepWidth = std::min(width, width_);
  const int keepHeight = std::min(height, height_);
  for (int y = 0; y < keepHeight; ++y) {
    // Row steps by the old width and the destination by the new one, so width_ must not change
    // before this loop ends.
    std::copy_n(Row(y), keepWidth, resized.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}
