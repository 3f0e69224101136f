#include "engine/loader/jpeg_frame.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <utility>

#include <jpeglib.h>

namespace engine::loader {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Everything a decoding changes. It lives in the caller's frame, outside the
// function that calls setjmp, so a jump back from libjpeg finds it as libjpeg
// left it (a local of that function changed after setjmp would be
// indeterminate after the jump).
struct Decoder {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  std::string_view bytes;
  Frame frame;
};

// libjpeg's work; any of its calls may jump back out on an error.
[[gnu::noinline]] bool Decode(Decoder* decoder) {
  jpeg_decompress_struct& info = decoder->info;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(decoder->bytes.data()),
               static_cast<unsigned long>(decoder->bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Blue, green, red, alpha bytes: 0xAARRGGBB words on this little-endian host.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  Frame& frame = decoder->frame;
  frame.width = static_cast<int>(info.output_width);
  frame.height = static_cast<int>(info.output_height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(frame.pixels.data() +
                                              static_cast<std::size_t>(info.output_scanline) * frame.width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The one function that calls setjmp; it changes nothing after the call.
[[gnu::noinline]] bool DecodeCatchingErrors(Decoder* decoder) {
  if (setjmp(decoder->errors.jump)) return false;
  return Decode(decoder);
}

}  // namespace

bool DecodeJpegFrame(std::string_view bytes, Frame* frame) {
  if (bytes.empty()) return false;
  Decoder decoder;
  decoder.info.err = jpeg_std_error(&decoder.errors.base);
  decoder.errors.base.error_exit = OnError;
  decoder.errors.base.output_message = IgnoreMessage;
  decoder.bytes = bytes;
  const bool decoded = DecodeCatchingErrors(&decoder);
  // Frees what libjpeg holds, also after a failure part way through.
  jpeg_destroy_decompress(&decoder.info);
  if (decoded) *frame = std::move(decoder.frame);
  return decoded;
}

Frame ScaleFrame(const Frame& frame, int width, int height) {
  Frame scaled;
  if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) return scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.resize(static_cast<std::size_t>(width) * height);
  // Each target pixel's centre mapped into the source, mixed from the four
  // source pixels around it.
  const auto source = [&](int x, int y) {
    x = std::clamp(x, 0, frame.width - 1);
    y = std::clamp(y, 0, frame.height - 1);
    return frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
  };
  const double stepX = static_cast<double>(frame.width) / width;
  const double stepY = static_cast<double>(frame.height) / height;
  for (int y = 0; y < height; ++y) {
    const double sy = (y + 0.5) * stepY - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * stepX - 0.5;
      const int x0 = static_cast<int>(std::floor(sx));
      const double fx = sx - x0;
      const std::uint32_t corners[4] = {source(x0, y0), source(x0 + 1, y0), source(x0, y0 + 1),
                                        source(x0 + 1, y0 + 1)};
      const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      std::uint32_t mixed = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double channel = 0;
        for (int i = 0; i < 4; ++i) channel += weights[i] * ((corners[i] >> shift) & 0xFF);
        mixed |= static_cast<std::uint32_t>(std::lround(channel)) << shift;
      }
      scaled.pixels[static_cast<std::size_t>(y) * width + x] = mixed;
    }
  }
  return scaled;
}

}  // namespace engine::loader
