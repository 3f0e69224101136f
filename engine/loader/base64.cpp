/*
 * Converts between raw bytes and padded base64 text. Both directions work on groups of three bytes
 * and four characters, packed into the low 24 bits of an integer, with the last group handled
 * apart because it may be short. Decoding looks characters up in tables built at compile time and
 * gives nothing on bad input.
 */
#include "engine/loader/base64.h"

#include <array>
#include <cstdint>

namespace engine::loader {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One table per place in a group of four: each gives the character's six
// bits already shifted to its place, or kBad, so a group decodes with four
// loads and one test.
constexpr std::uint32_t kBad = 0x80000000u;

// The largest entry, 63 << 18, stays below bit 24, so valid characters never set the kBad bit.
constexpr std::array<std::uint32_t, 256> MakeDecodeTable(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (auto& entry : table) entry = kBad;
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
  }
  return table;
}

constexpr auto kDecode0 = MakeDecodeTable(18);
constexpr auto kDecode1 = MakeDecodeTable(12);
constexpr auto kDecode2 = MakeDecodeTable(6);
constexpr auto kDecode3 = MakeDecodeTable(0);

// One bad character is enough to leave kBad set in the combined value.
std::uint32_t DecodeGroup(const unsigned char* in) {
  return kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes remain. The single byte 0x4D gives indices 19 and 16, then two pads: "TQ==".
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // The text holds at least four characters here, so both reads are in range. "TQ==" has padding
  // 2, giving 3 - 2 = 1 byte.
  const std::size_t padding = text[text.size() - 1] != '=' ? 0 : text[text.size() - 2] != '=' ? 1 : 2;
  std::string out(text.size() / 4 * 3 - padding, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  // Every group but the last, which may carry padding.
  const std::size_t whole = text.size() - 4;
  for (std::size_t i = 0; i < whole; i += 4, to += 3) {
    const std::uint32_t n = DecodeGroup(in + i);
    // '=' is not in the alphabet, so padding before the last group is refused here.
    if (n & kBad) return std::nullopt;
    to[0] = static_cast<unsigned char>(n >> 16);
    to[1] = static_cast<unsigned char>(n >> 8);
    to[2] = static_cast<unsigned char>(n);
  }
  unsigned char last[4] = {in[whole], in[whole + 1], in[whole + 2], in[whole + 3]};
  // Only the counted pads are replaced; in "A===" the second character stays '=' and fails the
  // test below.
  for (std::size_t k = 4 - padding; k < 4; ++k) last[k] = 'A';  // padding decodes as zero bits
  const std::uint32_t n = DecodeGroup(last);
  if (n & kBad) return std::nullopt;
  to[0] = static_cast<unsigned char>(n >> 16);
  // Bytes that padding stands for have no room in `out`, so they are not written.
  if (padding < 2) to[1] = static_cast<unsigned char>(n >> 8);
  if (padding < 1) to[2] = static_cast<unsigned char>(n);
  return out;
}

}  // namespace engine::loader
