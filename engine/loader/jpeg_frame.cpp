#include "engine/loader/jpeg_frame.h"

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

}  // namespace engine::loader
