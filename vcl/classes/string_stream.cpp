/*
 * Encodes strings into the inherited byte buffer and decodes them back, with FEncoding used for
 * both directions.
 */
#include "vcl/classes/string_stream.h"

#include <algorithm>

VUV_REGISTER_CLASS(TStringStream) {
  c.Property(u"DataString", &TStringStream::DataString);
}

// The base is built before FEncoding is set, so the UTF-8 fallback has to be chosen twice.
TStringStream::TStringStream(const String& AString, const TEncoding* AEncoding)
    : TBytesStream((AEncoding ? AEncoding : TEncoding::UTF8())->GetBytes(AString)),
      FEncoding(AEncoding ? AEncoding : TEncoding::UTF8()) {}

TStringStream::TStringStream(TBytes ABytes, const TEncoding* AEncoding)
    : TBytesStream(std::move(ABytes)), FEncoding(AEncoding ? AEncoding : TEncoding::UTF8()) {}

String TStringStream::DataString() const { return FEncoding->GetString(FMemory, static_cast<std::size_t>(FSize)); }

String TStringStream::ReadString(std::int64_t Count) {
  // The position may lie past the end; that counts as nothing left.
  const std::int64_t left = std::max<std::int64_t>(FSize - FPosition, 0);
  // Count is in bytes: "é" takes two in UTF-8, so a Count of 1 hands the decoder half a character.
  const std::int64_t bytes = Count < 0 ? left : std::min(left, Count);
  if (bytes == 0) return {};
  String result = FEncoding->GetString(FMemory + FPosition, static_cast<std::size_t>(bytes));
  FPosition += bytes;
  return result;
}

void TStringStream::WriteString(const String& AString) { WriteBuffer(FEncoding->GetBytes(AString)); }
