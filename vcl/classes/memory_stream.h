#pragma once
// Streams over memory: TCustomMemoryStream reads a block it is given,
// TMemoryStream owns a growing block, TBytesStream keeps its block as TBytes.

#include "vcl/classes/stream.h"

class TCustomMemoryStream : public TStream {
  VUV_CLASS(TCustomMemoryStream, TStream)

 public:
  void* Memory() const { return FMemory; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // Any position from 0 up is allowed; reading past the end gives nothing.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return FSize; }

  // Write the whole block, whatever the position.
  void SaveToStream(TStream* Stream);
  void SaveToFile(const String& FileName);

 protected:
  // The block streamed over; the caller keeps it alive.
  void SetPointer(void* Ptr, std::int64_t Size);

  std::uint8_t* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// A memory stream over a block someone else owns; it cannot grow.
class TPointerStream : public TCustomMemoryStream {
  VUV_CLASS(TPointerStream, TCustomMemoryStream)

 public:
  TPointerStream(void* Ptr, std::int64_t Size, bool ReadOnly = false);
  // Writes within the block; nothing past its end (a read-only block takes none).
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;

 private:
  bool FReadOnly;
};

class TMemoryStream : public TCustomMemoryStream {
  VUV_CLASS(TMemoryStream, TCustomMemoryStream)

 public:
  TMemoryStream() = default;

  // Writing past the end grows the stream; a gap left by seeking past the end reads as zeros.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;
  std::int64_t Capacity() const { return static_cast<std::int64_t>(FData.size()); }
  void SetCapacity(std::int64_t NewCapacity);
  void Clear();

  // Replace the content with all of Stream (from its start) or the file; the
  // position ends at 0.
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const String& FileName);

 protected:
  TBytes FData;  // the block; its length is the capacity

 private:
  void Reallocate(std::int64_t NewCapacity);
};

class TBytesStream : public TMemoryStream {
  VUV_CLASS(TBytesStream, TMemoryStream)

 public:
  explicit TBytesStream(TBytes ABytes = {});
  // The block itself: at least Size bytes, possibly more (the spare capacity).
  const TBytes& Bytes() const { return FData; }
};
