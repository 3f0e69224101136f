#pragma once
// Small text steps the engine's parsers of addresses and headers share:
// ASCII case, blanks at the ends, percent-escapes.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace engine::loader {

// ASCII letters in lower case; other bytes as they are.
inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Without the spaces and tabs at either end.
inline std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// What to do with a '%' not followed by two hex digits.
enum class BadEscape { Fail, Keep };

// Each %XX replaced by its byte; nothing for a bad escape under
// BadEscape::Fail, the escape kept as it stands under BadEscape::Keep.
inline std::optional<std::string> PercentDecoded(std::string_view text, BadEscape bad) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? hex(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (bad == BadEscape::Fail) {
      return std::nullopt;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace engine::loader
