#pragma once
// PNG over memory buffers, through libpng. Any valid PNG decodes (all color
// types, bit depths, interlacing, transparency) to 8-bit pixels with straight
// alpha; encoding writes 8-bit RGBA, or RGB when alpha is not wanted.
// Bad data raises EInvalidGraphic; nothing is allocated for an image larger
// than the graphics limits.

#include <cstdint>
#include <span>
#include <vector>

#include "vcl/graphics/decoded_image.h"

inline constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool HasPngSignature(std::span<const std::uint8_t> data);
// Bytes from the signature through the end of the IEND chunk, found by walking
// the chunk headers; raises EInvalidGraphic when the data ends first.
std::size_t PngDataLength(std::span<const std::uint8_t> data);

// Decodes the PNG at the start of `data`; bytes after its IEND chunk are left alone.
TDecodedImage DecodePng(std::span<const std::uint8_t> data);
// Raises EInvalidGraphicOperation for an empty image (PNG has no 0 x 0 images).
std::vector<std::uint8_t> EncodePng(const TPixelBuffer& pixels, bool withAlpha);
