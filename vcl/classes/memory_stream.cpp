/*
 * Reads and writes memory through three shared fields: the block's start, its size and the
 * position, which may lie past the size. TMemoryStream keeps the block in FData, whose length is
 * the capacity, while FSize counts the bytes in use. FData may move when it is resized or swapped,
 * so SetPointer has to follow each such change.
 */
#include "vcl/classes/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vcl/classes/handle_stream.h"

VUV_REGISTER_CLASS(TCustomMemoryStream) {}
VUV_REGISTER_CLASS(TPointerStream) {}
VUV_REGISTER_CLASS(TMemoryStream) {}
VUV_REGISTER_CLASS(TBytesStream) {}

namespace {

// Overflow is tested by subtraction before the sum is formed, since signed overflow is undefined.
// With a size of 10, -3 from the end gives 7 and -11 throws.
std::int64_t NewPosition(std::int64_t offset, TSeekOrigin origin, std::int64_t position, std::int64_t size) {
  std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) {
    throw EStreamError(u"Invalid stream position (" + runtime::IntToStr(offset) + u" from " +
                       runtime::IntToStr(base) + u")");
  }
  return base + offset;
}

}  // namespace

// ---- TCustomMemoryStream ----

std::int64_t TCustomMemoryStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  // With 10 bytes and the position at 8, a request for 5 gives 2. The test above keeps the
  // difference positive when the position is past the end.
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  FPosition = NewPosition(Offset, Origin, FPosition, FSize);
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (!Stream) throw EStreamError(u"No stream to save to");
  // Hands over the block directly, so this stream's position does not move. An empty block may
  // have a null pointer and is not passed on.
  if (FSize > 0) Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(&file);
}

// Takes the pointer without copying and leaves FPosition alone; callers that replace the content
// reset it themselves.
void TCustomMemoryStream::SetPointer(void* Ptr, std::int64_t Size) {
  FMemory = static_cast<std::uint8_t*>(Ptr);
  FSize = Size;
}

// ---- TPointerStream ----

TPointerStream::TPointerStream(void* Ptr, std::int64_t Size, bool ReadOnly) : FReadOnly(ReadOnly) {
  if (Size < 0 || (!Ptr && Size > 0)) throw EStreamError(u"Invalid memory block for a stream");
  SetPointer(Ptr, Size);
}

std::int64_t TPointerStream::Write(const void* Buffer, std::int64_t Count) {
  if (FReadOnly || Count <= 0 || FPosition >= FSize) return 0;
  // Cuts the write at the end of the block, so WriteBuffer throws when the data does not fit,
  // after the part that fits has been written.
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(FMemory + FPosition, Buffer, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

// ---- TMemoryStream ----

void TMemoryStream::Reallocate(std::int64_t NewCapacity) {
  // Negative values are ruled out first, because the cast to unsigned would turn them into huge
  // ones.
  if (NewCapacity < 0 || static_cast<std::uint64_t>(NewCapacity) > FData.max_size()) {
    throw EOutOfMemory(u"Out of memory (" + runtime::IntToStr(NewCapacity) + u" bytes)");
  }
  try {
    FData.resize(static_cast<std::size_t>(NewCapacity));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(u"Out of memory (" + runtime::IntToStr(NewCapacity) + u" bytes)");
  }
  // The resize may have moved the bytes, so FMemory is taken again. The size is cut if the new
  // capacity is smaller.
  SetPointer(FData.data(), std::min(FSize, NewCapacity));
}

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) {
  if (NewCapacity < FSize) throw EStreamError(u"Capacity below the stream's size");
  Reallocate(NewCapacity);
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  // The second test keeps the sum below from overflowing. WriteBuffer turns the 0 into an
  // EWriteError.
  if (Count <= 0 || Count > std::numeric_limits<std::int64_t>::max() - FPosition) return 0;
  const std::int64_t end = FPosition + Count;
  // Grows by at least half so that many small writes do not each reallocate: at capacity 100, an
  // end of 101 gives 150 and an end of 400 gives 400.
  if (end > Capacity()) Reallocate(std::max(end, Capacity() + Capacity() / 2));
  // With size 4 and position 10, bytes 4 to 9 are cleared. They may hold old data, because SetSize
  // shrinks without wiping.
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
  std::memcpy(FMemory + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  FSize = std::max(FSize, end);
  return Count;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(u"Invalid stream size (" + runtime::IntToStr(NewSize) + u")");
  const std::int64_t oldSize = FSize;
  // Shrinking keeps the capacity; only growth past it reallocates.
  if (NewSize > Capacity()) Reallocate(NewSize);
  if (NewSize > oldSize) std::memset(FMemory + oldSize, 0, static_cast<std::size_t>(NewSize - oldSize));
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  // Swapping with an empty temporary releases the memory, which clearing the vector would not have
  // to do.
  TBytes().swap(FData);
  SetPointer(nullptr, 0);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EStreamError(u"No stream to load from");
  // Source must be able to seek, as both this and GetSize need it.
  Stream->SetPosition(0);
  const std::int64_t count = Stream->GetSize();
  // Read into a fresh block first so that a failed read keeps the old content.
  TBytes data(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  if (count > 0) Stream->ReadBuffer(data.data(), count);
  // The old block now sits in the local and is freed on return.
  FData.swap(data);
  SetPointer(FData.data(), count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// ---- TBytesStream ----

TBytesStream::TBytesStream(TBytes ABytes) {
  // The given bytes are the content and the position stays 0, so a first write overwrites them
  // from the start.
  FData = std::move(ABytes);
  SetPointer(FData.data(), static_cast<std::int64_t>(FData.size()));
}
