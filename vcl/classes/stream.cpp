/*
 * Builds whole-block transfers, size queries and copying on the virtual Read, Write and Seek. A
 * single Read or Write may move fewer bytes than asked; ReadBuffer and WriteBuffer repeat it until
 * everything is moved, or throw.
 */
#include "vcl/classes/stream.h"

#include <algorithm>

VUV_REGISTER_CLASS(TStream) {}

// Measures by moving to the end and back, so it needs a stream that can seek and leaves the
// position as it was.
std::int64_t TStream::GetSize() {
  const std::int64_t position = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError(u"A " + ClassName() + u" cannot change its size"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count < 0) throw EReadError(u"Stream read error (negative count)");
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  // Pipes and sockets may hand data over in pieces; only 0 means the end.
  while (done < Count) {
    const std::int64_t n = Read(out + done, Count - done);
    if (n <= 0) throw EReadError(u"Stream read error");
    done += n;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0) throw EWriteError(u"Stream write error (negative count)");
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const std::int64_t n = Write(in + done, Count - done);
    // Bytes written before the failure stay written.
    if (n <= 0) throw EWriteError(u"Stream write error");
    done += n;
  }
}

TBytes TStream::ReadRest() {
  TBytes result;
  std::uint8_t chunk[64 * 1024];
  // Starts at the current position and needs no size, so it works on pipes. A Read that answers 0
  // for a failure looks like the end here.
  for (;;) {
    const std::int64_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    result.insert(result.end(), chunk, chunk + n);
  }
  return result;
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  if (!Source) throw EStreamError(u"No stream to copy from");
  // A Count of 0 or less means all of Source from its start, not nothing.
  if (Count <= 0) {
    Source->SetPosition(0);
    Count = Source->GetSize();
  }
  constexpr std::int64_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, kChunk)));
  std::int64_t left = Count;
  while (left > 0) {
    // 150000 bytes go as 65536, 65536 and 18928.
    const std::int64_t n = std::min(left, kChunk);
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return Count;
}
