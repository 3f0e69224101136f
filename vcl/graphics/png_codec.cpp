/*
 * Turns PNG data into blue-green-red-alpha pixels and back through libpng. Decoding walks the
 * chunks to find where the image ends, reads the header, checks the size, and only then allocates
 * and reads the pixels. Malformed data raises EInvalidGraphic, while encoding failures raise
 * EInvalidGraphicOperation. Images without alpha become opaque when read and are packed to three
 * bytes per pixel when written.
 */
#include "vcl/graphics/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "vcl/graphics/graphics_errors.h"

// The simplified libpng interface runs every step under libpng's own error
// guard and reports failures in png_image::message, so no longjmp ever passes
// through our frames.

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

[[noreturn]] void Fail(const char* message) {
  throw EInvalidGraphic(u"Invalid PNG image: " + runtime::FromUtf8(message));
}

// Frees libpng's state however the reading ends.
struct PngImageGuard {
  png_image* image;
  ~PngImageGuard() { png_image_free(image); }
};

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof PngSignature && std::equal(std::begin(PngSignature), std::end(PngSignature), data.begin());
}

// Returns the offset just past the IEND chunk, so bytes that follow the image are not counted as
// part of it.
std::size_t PngDataLength(std::span<const std::uint8_t> data) {
  if (!HasPngSignature(data)) Fail("not a PNG signature");
  std::size_t at = sizeof PngSignature;
  // at never passes data.size(), so the subtraction cannot wrap. Eight bytes are a chunk's length
  // and type.
  while (data.size() - at >= 8) {
    const std::uint32_t length = BigEndian32(&data[at]);
    // The format caps chunk lengths at 2^31 - 1.
    if (length > 0x7FFFFFFFu) Fail("chunk length out of range");
    const std::uint8_t* type = &data[at + 4];
    // The 12 bytes are length, type and checksum, four each. A first chunk at 8 with 13 data bytes
    // ends at 8 + 12 + 13 = 33.
    const std::size_t chunkEnd = at + 12 + length;
    if (chunkEnd > data.size()) break;
    if (std::memcmp(type, "IEND", 4) == 0) return chunkEnd;
    at = chunkEnd;
  }
  Fail("the data is truncated");
}

TDecodedImage DecodePng(std::span<const std::uint8_t> data) {
  const std::size_t length = PngDataLength(data);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Declared after image so that it is destroyed first. Freeing is harmless when libpng has
  // already released its state.
  PngImageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, data.data(), length)) Fail(image.message);
  try {
    // Must come before the casts to int and the allocation below. The error is rethrown as
    // EInvalidGraphic because here the size comes from the data, not from a caller.
    CheckGraphicSize(image.width, image.height);
  } catch (const EInvalidGraphicOperation& e) {
    throw EInvalidGraphic(u"Invalid PNG image: " + e.Message());
  }
  TDecodedImage result;
  // Has to be read now: format still describes the file here, and is overwritten below with the
  // layout wanted for the output.
  result.HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  result.ByteCount = length;
  result.Pixels = TPixelBuffer(static_cast<int>(image.width), static_cast<int>(image.height));
  image.format = PNG_FORMAT_BGRA;
  // 16-bit data without gamma information is taken as sRGB, as viewers do,
  // rather than as linear light.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const auto stride = static_cast<png_int_32>(image.width * 4);
  if (!png_image_finish_read(&image, nullptr, result.Pixels.Bits(), stride, nullptr)) Fail(image.message);
  if (!result.HasAlpha) {
    for (int y = 0; y < result.Pixels.Height(); ++y) {
      TRGBQuad* row = result.Pixels.Row(y);
      for (int x = 0; x < result.Pixels.Width(); ++x) row[x].rgbReserved = 255;
    }
  }
  return result;
}

std::vector<std::uint8_t> EncodePng(const TPixelBuffer& pixels, bool withAlpha) {
  if (pixels.Empty()) throw EInvalidGraphicOperation(u"An empty image cannot be saved as PNG");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.Width());
  image.height = static_cast<png_uint_32>(pixels.Height());
  image.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<std::uint8_t> packed;
  const void* samples = pixels.Bits();
  // The three-byte format has no room for the alpha byte kept in the buffer, so the colors are
  // copied out tightly. packed is declared outside this block because samples points into it until
  // the write.
  if (!withAlpha) {
    packed.reserve(static_cast<std::size_t>(pixels.Width()) * static_cast<std::size_t>(pixels.Height()) * 3);
    for (int y = 0; y < pixels.Height(); ++y) {
      const TRGBQuad* row = pixels.Row(y);
      for (int x = 0; x < pixels.Width(); ++x) {
        packed.insert(packed.end(), {row[x].rgbBlue, row[x].rgbGreen, row[x].rgbRed});
      }
    }
    samples = packed.data();
  }
  // Room for the worst case, so that the image is compressed only once.
  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  // size goes in as the capacity and comes back as the bytes written, to which out is then cut.
  // The row stride of 0 tells libpng that rows follow each other without padding, which holds for
  // both sample sources.
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, samples, 0, nullptr)) {
    png_image_free(&image);
    // The message is stored inside image itself, so it can still be read after the free.
    throw EInvalidGraphicOperation(u"The image could not be encoded as PNG: " + runtime::FromUtf8(image.message));
  }
  out.resize(size);
  return out;
}
