#pragma once
// What an image decoder hands back.

#include <cstddef>

#include "vcl/graphics/pixel_buffer.h"

struct TDecodedImage {
  TPixelBuffer Pixels;          // straight alpha; 255 everywhere for opaque formats
  bool HasAlpha = false;        // the data carried transparency of its own
  std::size_t ByteCount = 0;    // how many input bytes the image took up
};
