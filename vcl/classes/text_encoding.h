#pragma once
// TEncoding: converts between UTF-16 text and the bytes that streams and files
// hold. UTF8 is the default everywhere; ANSI is the 8-bit Windows-1252 code
// page that older stored text uses (characters it lacks become '?').

#include <cstdint>
#include <vector>

#include "vcl/system/object.h"

class TEncoding : public TObject {
  VUV_CLASS(TEncoding, TObject)

 public:
  virtual std::vector<std::uint8_t> GetBytes(std::u16string_view Text) const = 0;
  virtual String GetString(const std::uint8_t* Bytes, std::size_t Count) const = 0;
  String GetString(const std::vector<std::uint8_t>& Bytes) const { return GetString(Bytes.data(), Bytes.size()); }
  // The byte-order mark that starts a file in this encoding (may be empty).
  virtual std::vector<std::uint8_t> GetPreamble() const = 0;
  virtual String EncodingName() const = 0;

  // Shared instances; never freed.
  static const TEncoding* UTF8();
  static const TEncoding* ANSI();
  static const TEncoding* Unicode();           // UTF-16 little-endian
  static const TEncoding* BigEndianUnicode();  // UTF-16 big-endian
  static const TEncoding* Default() { return UTF8(); }

  // Recognises a byte-order mark at the start of Bytes: sets *Encoding to the
  // one it names and returns the mark's length; 0 (and *Encoding untouched)
  // when there is none.
  static std::size_t GetBufferEncoding(const std::uint8_t* Bytes, std::size_t Count, const TEncoding** Encoding);
};
