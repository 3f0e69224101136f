/*
 * Converts UTF-16 text to bytes and back through three implementations of one interface: UTF-8, a
 * table-driven 8-bit code page, and UTF-16 in either byte order. Callers get them as shared const
 * instances from the static accessors at the end. GetBufferEncoding compares the start of a buffer
 * with the preambles and returns how many bytes to skip before decoding. GetBytes writes no
 * preamble itself.
 */
#include "vcl/classes/text_encoding.h"

#include <algorithm>
#include <array>

VUV_REGISTER_CLASS(TEncoding) {}

namespace {

class TUTF8Encoding final : public TEncoding {
 public:
  std::vector<std::uint8_t> GetBytes(std::u16string_view Text) const override {
    const std::string utf8 = runtime::ToUtf8(Text);
    return {utf8.begin(), utf8.end()};
  }
  String GetString(const std::uint8_t* Bytes, std::size_t Count) const override {
    return runtime::FromUtf8(std::string_view(reinterpret_cast<const char*>(Bytes), Count));
  }
  std::vector<std::uint8_t> GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
  String EncodingName() const override { return u"UTF-8"; }
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; five of those are unassigned.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

class TANSIEncoding final : public TEncoding {
 public:
  std::vector<std::uint8_t> GetBytes(std::u16string_view Text) const override {
    std::vector<std::uint8_t> out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
      const char16_t ch = Text[i];
      // A surrogate pair is one character the code page lacks: one '?'.
      if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) ++i;
      // After a skipped pair ch still holds the high surrogate, which Encode finds nowhere, so it
      // yields the single '?'. A lone surrogate ends the same way.
      out.push_back(Encode(ch));
    }
    return out;
  }
  String GetString(const std::uint8_t* Bytes, std::size_t Count) const override {
    String out;
    out.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
      const std::uint8_t b = Bytes[i];
      // Byte 0x80 becomes U+20AC. An unassigned byte such as 0x81 becomes U+FFFD, which encodes
      // back as '?', so such bytes do not survive a round trip.
      out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
  }
  std::vector<std::uint8_t> GetPreamble() const override { return {}; }
  String EncodingName() const override { return u"Windows-1252"; }

 private:
  static std::uint8_t Encode(char16_t ch) {
    // U+0080..U+009F must not pass through as bytes: 0x80 would read back as U+20AC.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<std::uint8_t>(ch);
    auto it = std::find(kCp1252High.begin(), kCp1252High.end(), ch);
    // The table position gives the byte: U+2122 is at index 25, so 0x80 + 25 = 0x99. U+FFFD is
    // excluded because it fills the unassigned slots and would otherwise match index 1 and yield
    // 0x81.
    if (ch != 0xFFFD && it != kCp1252High.end()) return static_cast<std::uint8_t>(0x80 + (it - kCp1252High.begin()));
    return '?';
  }
};

class TUTF16Encoding final : public TEncoding {
 public:
  explicit TUTF16Encoding(bool bigEndian) : bigEndian_(bigEndian) {}
  std::vector<std::uint8_t> GetBytes(std::u16string_view Text) const override {
    std::vector<std::uint8_t> out;
    out.reserve(Text.size() * 2);
    for (char16_t ch : Text) {
      const auto lo = static_cast<std::uint8_t>(ch & 0xFF);
      const auto hi = static_cast<std::uint8_t>(ch >> 8);
      // U+20AC is written as AC 20 in little-endian order and 20 AC in big-endian order.
      // Surrogates are written unit by unit, unchecked.
      out.push_back(bigEndian_ ? hi : lo);
      out.push_back(bigEndian_ ? lo : hi);
    }
    return out;
  }
  String GetString(const std::uint8_t* Bytes, std::size_t Count) const override {
    String out;
    out.reserve(Count / 2 + 1);
    // Testing i + 1 keeps the second read inside the buffer: with Count 5 the loop takes bytes 0-1
    // and 2-3 and leaves byte 4.
    for (std::size_t i = 0; i + 1 < Count; i += 2) {
      out.push_back(bigEndian_ ? static_cast<char16_t>((Bytes[i] << 8) | Bytes[i + 1])
                               : static_cast<char16_t>(Bytes[i] | (Bytes[i + 1] << 8)));
    }
    // A dangling odd byte cannot be a character.
    if (Count % 2 != 0) out.push_back(u'\uFFFD');
    return out;
  }
  std::vector<std::uint8_t> GetPreamble() const override {
    return bigEndian_ ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
  }
  String EncodingName() const override { return bigEndian_ ? u"UTF-16BE" : u"UTF-16LE"; }

 private:
  bool bigEndian_;
};

}  // namespace

const TEncoding* TEncoding::UTF8() {
  static const TUTF8Encoding instance;
  return &instance;
}

const TEncoding* TEncoding::ANSI() {
  static const TANSIEncoding instance;
  return &instance;
}

const TEncoding* TEncoding::Unicode() {
  static const TUTF16Encoding instance(false);
  return &instance;
}

const TEncoding* TEncoding::BigEndianUnicode() {
  static const TUTF16Encoding instance(true);
  return &instance;
}

std::size_t TEncoding::GetBufferEncoding(const std::uint8_t* Bytes, std::size_t Count, const TEncoding** Encoding) {
  // ANSI must stay out of this list: its empty preamble would match any buffer. No mark here is a
  // prefix of another, so the order does not affect the result.
  for (const TEncoding* candidate : {UTF8(), Unicode(), BigEndianUnicode()}) {
    const auto mark = candidate->GetPreamble();
    // The length test comes first so that a buffer shorter than the mark is not read past its end.
    if (Count >= mark.size() && std::equal(mark.begin(), mark.end(), Bytes)) {
      if (Encoding) *Encoding = candidate;
      return mark.size();
    }
  }
  return 0;
}
