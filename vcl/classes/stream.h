#pragma once
// TStream: the abstract byte stream every stream class derives from. Read and
// Write move as many bytes as they can and say how many; ReadBuffer and
// WriteBuffer insist on the whole count.

#include <cstdint>
#include <vector>

#include "vcl/system/object.h"

using TBytes = std::vector<std::uint8_t>;

VUV_DECLARE_EXCEPTION(EWriteError, EStreamError);
VUV_DECLARE_EXCEPTION(EFCreateError, EStreamError);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;
// The older origin names, kept so that code written against them reads the same.
inline constexpr TSeekOrigin soFromBeginning = TSeekOrigin::soBeginning;
inline constexpr TSeekOrigin soFromCurrent = TSeekOrigin::soCurrent;
inline constexpr TSeekOrigin soFromEnd = TSeekOrigin::soEnd;

class TStream : public TObject {
  VUV_CLASS(TStream, TObject)

 public:
  // Up to Count bytes; 0 at the end of the stream.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // The new position from the start. Raises EStreamError for a position
  // before the start.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t GetSize();
  // Streams that cannot change their size raise EStreamError.
  virtual void SetSize(std::int64_t NewSize);

  // Raise EReadError "Stream read error" / EWriteError "Stream write error"
  // when fewer than Count bytes moved.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  void WriteBuffer(const TBytes& Buffer) { WriteBuffer(Buffer.data(), static_cast<std::int64_t>(Buffer.size())); }
  // The bytes from the position to the end.
  TBytes ReadRest();

  // Copies Count bytes from Source's position; Count <= 0 copies all of Source
  // from its start. Returns the bytes copied.
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count = 0);
};
