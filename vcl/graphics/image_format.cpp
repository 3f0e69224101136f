/*
 * Tells a picture's format from its leading bytes, using the signature tests of the codecs, and
 * creates the empty graphic object that can then load it.
 */
#include "vcl/graphics/image_format.h"

#include "vcl/graphics/jpeg_codec.h"
#include "vcl/graphics/jpeg_image.h"
#include "vcl/graphics/png_codec.h"
#include "vcl/graphics/png_image.h"

TImageFormat DetectImageFormat(std::span<const std::uint8_t> header) {
  if (HasPngSignature(header)) return ifPng;
  if (HasJpegSignature(header)) return ifJpeg;
  return ifUnknown;
}

std::unique_ptr<TGraphic> NewGraphicForFormat(TImageFormat format) {
  switch (format) {
    case ifPng: return std::make_unique<TPngImage>();
    case ifJpeg: return std::make_unique<TJPEGImage>();
    case ifUnknown: break;
  }
  return nullptr;
}
