#pragma once
// Decoding the browser's JPEG frames into pixels a window can show.

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::loader {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom, no padding
};

// False (and the frame untouched) when the bytes are not a JPEG image.
bool DecodeJpegFrame(std::string_view bytes, Frame* frame);

// The frame stretched to width x height (bilinear): a zoomed page's frames
// come at its CSS size, smaller or larger than the window they fill.
Frame ScaleFrame(const Frame& frame, int width, int height);

}  // namespace engine::loader
