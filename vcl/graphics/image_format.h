#pragma once
// Recognising picture data by its first bytes, as TPicture does when it loads
// a stream or file of unknown format.

#include <cstdint>
#include <memory>
#include <span>

#include "vcl/graphics/graphic.h"

enum class TImageFormat { ifUnknown, ifPng, ifJpeg };
using enum TImageFormat;

// The longest signature looked at; reading this many bytes is enough.
inline constexpr std::size_t ImageSignatureLength = 8;

TImageFormat DetectImageFormat(std::span<const std::uint8_t> header);
// A new, empty graphic of the class that reads `format`; null for ifUnknown.
std::unique_ptr<TGraphic> NewGraphicForFormat(TImageFormat format);
