#include "vcl/graphics/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include "vcl/graphics/graphics_errors.h"

// libjpeg reports errors by calling error_exit, which must not return; ours
// longjmps back to the step that called libjpeg. Each step below sets its own
// jump point and keeps nothing with a destructor in its frame, so the jump
// skips no C++ cleanup; the decoder object that owns libjpeg's state lives in
// the caller's frame, which the jump never crosses.

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer to it is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings that mean the data is damaged; libjpeg would carry on and fill
// the rest of the image with grey.
bool IsDamageWarning(int code) {
  switch (code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: return true;
    default: return false;
  }
}

extern "C" void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && IsDamageWarning(cinfo->err->msg_code)) OnJpegError(cinfo);
}

struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  bool created = false;

  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

bool CreateDecoder(JpegDecoder* d) {
  d->info.err = jpeg_std_error(&d->errors.base);
  d->errors.base.error_exit = OnJpegError;
  d->errors.base.emit_message = OnJpegMessage;
  if (setjmp(d->errors.jump)) return false;
  jpeg_create_decompress(&d->info);
  d->created = true;
  return true;
}

bool ReadHeader(JpegDecoder* d, const std::uint8_t* data, std::size_t size) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d->info, TRUE);
  return true;
}

bool StartDecoding(JpegDecoder* d, J_COLOR_SPACE output) {
  if (setjmp(d->errors.jump)) return false;
  d->info.out_color_space = output;
  jpeg_start_decompress(&d->info);
  return true;
}

// Both output layouts are 4 bytes a pixel, written straight into `bits`.
bool ReadRows(JpegDecoder* d, std::uint8_t* bits, std::size_t stride) {
  if (setjmp(d->errors.jump)) return false;
  while (d->info.output_scanline < d->info.output_height) {
    JSAMPROW row = bits + static_cast<std::size_t>(d->info.output_scanline) * stride;
    jpeg_read_scanlines(&d->info, &row, 1);
  }
  jpeg_finish_decompress(&d->info);
  return true;
}

[[noreturn]] void Fail(const JpegDecoder& d) {
  throw EInvalidGraphic(u"Invalid JPEG image: " + runtime::FromUtf8(d.errors.message));
}

// Adobe software writes CMYK inverted (0 = full ink); others do not.
void CmykToBgra(TPixelBuffer& pixels, bool inverted) {
  for (int y = 0; y < pixels.Height(); ++y) {
    TRGBQuad* row = pixels.Row(y);
    for (int x = 0; x < pixels.Width(); ++x) {
      // libjpeg wrote C, M, Y, K into the four bytes.
      const unsigned c = row[x].rgbBlue, m = row[x].rgbGreen, ye = row[x].rgbRed, k = row[x].rgbReserved;
      auto channel = [&](unsigned ink) {
        return static_cast<BYTE>(inverted ? ink * k / 255 : (255 - ink) * (255 - k) / 255);
      };
      row[x] = {channel(ye), channel(m), channel(c), 255};
    }
  }
}

}  // namespace

bool HasJpegSignature(std::span<const std::uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

TDecodedImage DecodeJpeg(std::span<const std::uint8_t> data) {
  if (!HasJpegSignature(data)) throw EInvalidGraphic(u"Invalid JPEG image: not a JPEG signature");
  JpegDecoder decoder;
  if (!CreateDecoder(&decoder)) Fail(decoder);
  if (!ReadHeader(&decoder, data.data(), data.size())) Fail(decoder);
  try {
    CheckGraphicSize(decoder.info.image_width, decoder.info.image_height);
  } catch (const EInvalidGraphicOperation& e) {
    throw EInvalidGraphic(u"Invalid JPEG image: " + e.Message());
  }
  const bool cmyk = decoder.info.jpeg_color_space == JCS_CMYK || decoder.info.jpeg_color_space == JCS_YCCK;
  if (!StartDecoding(&decoder, cmyk ? JCS_CMYK : JCS_EXT_BGRA)) Fail(decoder);
  TDecodedImage result;
  result.Pixels = TPixelBuffer(static_cast<int>(decoder.info.output_width), static_cast<int>(decoder.info.output_height));
  const std::size_t stride = static_cast<std::size_t>(result.Pixels.Width()) * sizeof(TRGBQuad);
  if (!ReadRows(&decoder, reinterpret_cast<std::uint8_t*>(result.Pixels.Bits()), stride)) Fail(decoder);
  if (cmyk) CmykToBgra(result.Pixels, decoder.info.saw_Adobe_marker);
  result.ByteCount = data.size() - decoder.info.src->bytes_in_buffer;
  return result;
}
