#pragma once
// JPEG decoding over memory buffers, through libjpeg-turbo. Greyscale, color
// and CMYK images decode to opaque 32-bit pixels. Corrupt or truncated data
// raises EInvalidGraphic (libjpeg would patch it over with grey; we refuse it).

#include <cstdint>
#include <span>

#include "vcl/graphics/decoded_image.h"

bool HasJpegSignature(std::span<const std::uint8_t> data);

// Decodes the JPEG at the start of `data`; ByteCount ends after its EOI marker.
TDecodedImage DecodeJpeg(std::span<const std::uint8_t> data);
