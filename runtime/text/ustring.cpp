/*
 * Converts between UTF-16 and UTF-8, copies zero-terminated and task-allocated strings, and maps
 * case. Both converters decode one code point at a time, put U+FFFD in place of malformed input
 * and pass the result to an append helper, so bad text never stops a conversion. Case mapping
 * works on single units within ASCII and Latin-1 and therefore keeps the length.
 */
#include "runtime/text/ustring.h"

#include <cstring>

#include "runtime/com/task_memory.h"

namespace runtime {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point that is no surrogate, which ToUtf8 ensures. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its low ten bits DE00.
void AppendUtf16(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Folds to upper case, E9 to C9 for example. The division sign F7 is left out because subtracting
// 32 would make it the multiplication sign D7.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 lower-case letters except the division sign and y-diaeresis.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Reverses AppendUtf16: D83D DE00 becomes U+1F600. The extra step of i skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        // Only the lone high surrogate is consumed; the unit after it is decoded on its own.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

String FromUtf8(std::string_view text) {
  String out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      AppendUtf16(out, kReplacement);
      // Malformed input advances by one byte only, so decoding resumes at the next possible lead
      // byte. A text that ends after E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    // The left side is the index of the sequence's last byte.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
      // The sequence runs past the end of the text.
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point for each number of continuation bytes, which rejects overlong forms: C0
    // 80 decodes to 0, below the 0x80 that two bytes require.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::size_t WStrLen(LPCWSTR text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

String FromWStr(LPCWSTR text) { return text ? String(text, WStrLen(text)) : String(); }

LPWSTR CoTaskMemDup(std::u16string_view text) {
  // The additional unit holds the terminator, since a view need not have one.
  auto* buffer = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!buffer) return nullptr;
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return buffer;
}

// Takes ownership, so the caller must not use the pointer afterwards; null gives an empty string.
String TakeCoTaskMemString(LPWSTR text) {
  String result = FromWStr(text);
  CoTaskMemFree(text);
  return result;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

String UpperCase(std::u16string_view text) {
  String out(text);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

String LowerCase(std::u16string_view text) {
  String out(text);
  for (auto& c : out) {
    // Mirrors FoldCase, with the multiplication sign D7 left out; DF, the sharp s, lies beyond the
    // range and stays.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<char16_t>(c + 32);
  }
  return out;
}

String IntToStr(std::int64_t value) {
  const std::string s = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
  return String(s.begin(), s.end());
}

}  // namespace runtime
