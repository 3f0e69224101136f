#pragma once
// UTF-16 text, the string type of the control and the VCL layer, and the
// conversions used at the file system and protocol boundaries.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/com/types.h"

using String = std::u16string;

namespace runtime {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed bytes become U+FFFD.
String FromUtf8(std::string_view text);

// Length of a zero-terminated UTF-16 buffer (0 for null).
std::size_t WStrLen(LPCWSTR text);
// Copy of a zero-terminated UTF-16 buffer (empty for null).
String FromWStr(LPCWSTR text);
// Zero-terminated copy in a buffer from the COM task allocator; the caller
// frees it with CoTaskMemFree. Null when memory runs out.
LPWSTR CoTaskMemDup(std::u16string_view text);
// Takes a task-allocator string returned by a callee: copies and frees it.
String TakeCoTaskMemString(LPWSTR text);

// Case-insensitive comparison over ASCII and Latin letters, as identifiers
// and property names are compared.
bool SameText(std::u16string_view a, std::u16string_view b);
String UpperCase(std::u16string_view text);
String LowerCase(std::u16string_view text);

String IntToStr(std::int64_t value);

}  // namespace runtime

// Shorthand used throughout: u8 text to String.
inline String operator""_s(const char* text, std::size_t size) {
  return runtime::FromUtf8(std::string_view(text, size));
}
