#include "engine/loader/jpeg_frame.h"

#include <csetjmp>
#include <cstdio>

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

}  // namespace

bool DecodeJpegFrame(std::string_view bytes, Frame* frame) {
  if (bytes.empty()) return false;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = IgnoreMessage;
  // Only plain data lives between here and the jump back.
  Frame decoded;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Blue, green, red, alpha bytes: 0xAARRGGBB words on this little-endian host.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  decoded.width = static_cast<int>(info.output_width);
  decoded.height = static_cast<int>(info.output_height);
  decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(decoded.pixels.data() +
                                              static_cast<std::size_t>(info.output_scanline) * decoded.width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *frame = std::move(decoded);
  return true;
}

}  // namespace engine::loader
