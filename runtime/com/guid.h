#pragma once
// Globally unique identifiers and their canonical 38-character text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal).

#include <array>
#include <compare>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com/types.h"

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using TGUID = GUID;
using REFIID = const IID&;

inline constexpr GUID GUID_NULL{};

// Raised when a text is not a GUID in the canonical form.
class EGuidFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace runtime::detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Char>
constexpr GUID ParseGuid(std::basic_string_view<Char> text) {
  // Braces, 8-4-4-4-12 hexadecimal digits, dashes at fixed places.
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    throw EGuidFormatError("not a GUID in the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
  }
  auto hex = [&](std::size_t from, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      const Char c = text[i];
      const int d = (c >= 0 && c < 128) ? HexDigit(static_cast<char>(c)) : -1;
      if (d < 0) throw EGuidFormatError("GUID text has a character that is not a hexadecimal digit");
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
  };
  GUID g;
  g.Data1 = hex(1, 8);
  g.Data2 = static_cast<std::uint16_t>(hex(10, 4));
  g.Data3 = static_cast<std::uint16_t>(hex(15, 4));
  g.Data4[0] = static_cast<std::uint8_t>(hex(20, 2));
  g.Data4[1] = static_cast<std::uint8_t>(hex(22, 2));
  for (std::size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
  return g;
}
}  // namespace runtime::detail

// Compile-time GUID from its canonical text: "{...}"_guid. A malformed literal
// does not compile.
consteval GUID operator""_guid(const char* text, std::size_t size) {
  return runtime::detail::ParseGuid(std::string_view(text, size));
}

// Run-time conversions; parsing accepts either letter case and throws
// EGuidFormatError on anything else.
GUID StringToGUID(std::u16string_view text);
GUID StringToGUID(std::string_view text);
std::u16string GUIDToString(const GUID& guid);
std::string GUIDToUtf8String(const GUID& guid);
// True and the GUID in *out when the text is canonical; never throws.
bool TryStringToGUID(std::u16string_view text, GUID* out);
// A new random (version 4) GUID.
GUID CreateGUID();

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
