// The view's frame decoder: a JPEG the browser sends becomes pixels; bytes
// that libjpeg rejects, at any stage of the decoding, leave the frame as it
// was and leak nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "engine/loader/jpeg_frame.h"
#include "tests/support/jpeg_encode.h"

namespace engine::loader {
namespace {

// A width x height JPEG of one colour, made by libjpeg as the browser's are.
std::string EncodeJpeg(int width, int height, unsigned char red, unsigned char green, unsigned char blue) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {red, green, blue});
  const std::vector<std::uint8_t> jpeg = test_support::EncodeJpeg(width, height, 3, JCS_RGB, rgb);
  return std::string(jpeg.begin(), jpeg.end());
}

// The marker segments before the scan, as (offset, length with marker).
std::vector<std::pair<std::size_t, std::size_t>> Segments(const std::string& jpeg, unsigned char marker) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned char kind = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length =
        2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    if (kind == marker) found.emplace_back(at, length);
    if (kind == 0xDA) break;  // start of scan: entropy-coded data follows
    at += length;
  }
  return found;
}

std::string WithoutSegments(std::string jpeg, unsigned char marker) {
  const auto segments = Segments(jpeg, marker);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) jpeg.erase(it->first, it->second);
  return jpeg;
}

TEST(JpegFrame, DecodesToBgraPixelsOfTheImagesSize) {
  const std::string jpeg = EncodeJpeg(40, 24, 220, 30, 40);
  Frame frame;
  ASSERT_TRUE(DecodeJpegFrame(jpeg, &frame));
  EXPECT_EQ(frame.width, 40);
  EXPECT_EQ(frame.height, 24);
  ASSERT_EQ(frame.pixels.size(), 40u * 24u);
  for (const std::uint32_t pixel : {frame.pixels.front(), frame.pixels[40 * 12 + 20], frame.pixels.back()}) {
    EXPECT_EQ(pixel >> 24, 0xFFu) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), 220, 8) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 30, 8) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 40, 8) << std::hex << pixel;
  }
}

TEST(JpegFrame, RejectedBytesLeaveTheFrameAsItWas) {
  const std::string jpeg = EncodeJpeg(64, 48, 10, 200, 10);
  const auto sof = Segments(jpeg, 0xC0);
  ASSERT_EQ(sof.size(), 1u);
  ASSERT_FALSE(Segments(jpeg, 0xDB).empty());
  // A second frame header after the scan fails only once every row has been
  // decoded, at the end of the decoding.
  std::string secondFrameHeader = jpeg;
  secondFrameHeader.insert(secondFrameHeader.size() - 2, jpeg.substr(sof[0].first, sof[0].second));
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not a JPEG", "GIF89a, not a JPEG at all"},
      {"cut inside the headers", jpeg.substr(0, 40)},
      {"no quantisation table (fails when decoding starts)", WithoutSegments(jpeg, 0xDB)},
      {"a second frame header (fails after the last row)", secondFrameHeader},
  };
  for (const auto& [name, bytes] : cases) {
    // Repeated, so that anything a failure leaks adds up for the leak checker.
    for (int round = 0; round < 20; ++round) {
      Frame frame;
      frame.width = 3;
      frame.height = 1;
      frame.pixels = {1, 2, 3};
      ASSERT_FALSE(DecodeJpegFrame(bytes, &frame)) << name;
      ASSERT_EQ(frame.width, 3) << name;
      ASSERT_EQ(frame.height, 1) << name;
      ASSERT_EQ(frame.pixels, (std::vector<std::uint32_t>{1, 2, 3})) << name;
    }
  }
  // The decoder is still sound after all those jumps.
  Frame frame;
  EXPECT_TRUE(DecodeJpegFrame(jpeg, &frame));
  EXPECT_EQ(frame.width, 64);
}

}  // namespace
}  // namespace engine::loader
