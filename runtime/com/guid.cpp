/*
 * Converts GUIDs to and from text and makes random ones. Both parsers use one template that throws
 * on malformed text, and the UTF-16 writer widens the UTF-8 writer's ASCII output.
 */
#include "runtime/com/guid.h"

#include <cstdio>
#include <random>

GUID StringToGUID(std::u16string_view text) { return runtime::detail::ParseGuid(text); }

GUID StringToGUID(std::string_view text) { return runtime::detail::ParseGuid(text); }

bool TryStringToGUID(std::u16string_view text, GUID* out) {
  try {
    const GUID g = StringToGUID(text);
    if (out) *out = g;
    return true;
  } catch (const EGuidFormatError&) {
    return false;
  }
}

std::string GUIDToUtf8String(const GUID& g) {
  // 38 characters plus the terminating zero that snprintf writes.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string(buf, 38);
}

std::u16string GUIDToString(const GUID& g) {
  const std::string narrow = GUIDToUtf8String(g);
  return std::u16string(narrow.begin(), narrow.end());
}

GUID CreateGUID() {
  // One engine per thread, seeded on its first call, so callers need no lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  GUID g;
  const std::uint64_t a = engine();
  const std::uint64_t b = engine();
  g.Data1 = static_cast<std::uint32_t>(a >> 32);
  g.Data2 = static_cast<std::uint16_t>(a >> 16);
  // Twelve random bits stay below the version digit 4: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
  // The top two bits become 10, the standard variant: 0xFF becomes 0xBF.
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}
