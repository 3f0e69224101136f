#pragma once
// The pixel storage every graphic shares: 32 bits per pixel in the platform's
// order (blue, green, red, alpha), rows top to bottom without padding, alpha
// not premultiplied.

#include <cstdint>
#include <vector>

#include "runtime/com/types.h"

struct TRGBQuad {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;  // alpha
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};
static_assert(sizeof(TRGBQuad) == 4);

// The largest image any graphic accepts, per side and in total (256 MiB of
// pixels). Decoders check an image's header against these before allocating,
// so a corrupt or hostile header cannot make us ask for gigabytes.
inline constexpr int MaxGraphicSide = 32768;
inline constexpr std::int64_t MaxGraphicPixels = std::int64_t{1} << 26;

// Raises EInvalidGraphicOperation for a negative size or one over the limits.
void CheckGraphicSize(std::int64_t width, std::int64_t height);

// A window onto pixels someone else owns (a bitmap, later a window surface);
// Stride is the distance between rows in pixels.
struct TPixelView {
  TRGBQuad* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  int Stride = 0;

  bool Empty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }
  TRGBQuad* Row(int y) const { return Bits + static_cast<std::ptrdiff_t>(y) * Stride; }
};

class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  // Zero-filled (transparent black). Raises as CheckGraphicSize does.
  TPixelBuffer(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Keeps the overlapping top-left part; new pixels are zero. Raises as
  // CheckGraphicSize does and then leaves the buffer as it was.
  void Resize(int width, int height);

  TRGBQuad* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const TRGBQuad* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  TRGBQuad* Bits() { return pixels_.data(); }
  const TRGBQuad* Bits() const { return pixels_.data(); }
  std::size_t ByteCount() const { return pixels_.size() * sizeof(TRGBQuad); }
  TPixelView View() { return {pixels_.data(), width_, height_, width_}; }

  friend bool operator==(const TPixelBuffer&, const TPixelBuffer&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<TRGBQuad> pixels_;
};
