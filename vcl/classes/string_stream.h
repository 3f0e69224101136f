#pragma once
// TStringStream: a bytes stream that holds text in an encoding (UTF-8 unless
// told otherwise) and hands it back as a String.

#include "vcl/classes/memory_stream.h"
#include "vcl/classes/text_encoding.h"

class TStringStream : public TBytesStream {
  VUV_CLASS(TStringStream, TBytesStream)

 public:
  TStringStream() : TStringStream(String()) {}
  // Encoding null means UTF-8. No byte-order mark is written.
  explicit TStringStream(const String& AString, const TEncoding* AEncoding = nullptr);
  explicit TStringStream(TBytes ABytes, const TEncoding* AEncoding = nullptr);

  const TEncoding* Encoding() const { return FEncoding; }
  // The whole content decoded, whatever the position.
  String DataString() const;
  // Up to Count bytes from the position (Count < 0: all), decoded.
  String ReadString(std::int64_t Count = -1);
  // Encodes and writes at the position.
  void WriteString(const String& AString);

 private:
  const TEncoding* FEncoding;
};
