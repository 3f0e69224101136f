/*
 * Lets code that expects an IStream work on a TStream. Each data call checks its arguments, then
 * runs the matching FStream call inside Guarded, which turns exceptions into status codes so that
 * none crosses the interface. Output counts are cleared before the work starts, so an early return
 * leaves zeros in them. The stream's own position is the only position there is: Read, Write, Seek
 * and CopyTo all move it, and so does code using the stream directly.
 */
#include "vcl/classes/stream_adapter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "runtime/text/ustring.h"
#include "vcl/classes/handle_stream.h"

VUV_REGISTER_CLASS(TStreamAdapter) {}

namespace {

constexpr HRESULT kStgReverted = MakeHResult(0x80030102);
constexpr HRESULT kStgCantSave = MakeHResult(0x80030103);
constexpr HRESULT kStgReadFault = MakeHResult(0x8003001E);

// Runs a stream call and turns whatever it raises into a status code.
template <class Body>
HRESULT Guarded(HRESULT onError, Body&& body) noexcept {
  // The function is noexcept, so an exception escaping here would end the program. Memory shortage
  // keeps its own code; anything else becomes the caller's onError.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return onError;
  }
}

}  // namespace

TStreamAdapter::TStreamAdapter(TStream* Stream, TStreamOwnership Ownership) : FStream(Stream), FOwnership(Ownership) {
  // The other methods use FStream without a null check and rely on this one.
  if (!Stream) throw EArgumentException(u"A stream adapter needs a stream");
}

TStreamAdapter::~TStreamAdapter() {
  // Ownership is looked at only now, so SetStreamOwnership can still change the outcome up to the
  // last release.
  if (FOwnership == soOwned) delete FStream;
}

HRESULT TStreamAdapter::Read(void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
  return Guarded(kStgReadFault, [&] {
    const std::int64_t n = FStream->Read(buffer, count);
    if (read) *read = static_cast<ULONG>(n);
    // A short read is still a success: with 40 bytes left and count 100, read gets 40 and the
    // result is S_FALSE.
    return static_cast<ULONG>(n) < count ? S_FALSE : S_OK;
  });
}

HRESULT TStreamAdapter::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
  return Guarded(kStgCantSave, [&] {
    const std::int64_t n = FStream->Write(buffer, count);
    if (written) *written = static_cast<ULONG>(n);
    // Unlike a short read, a short write is a failure code, though written still tells how many
    // bytes went in.
    return static_cast<ULONG>(n) < count ? STG_E_MEDIUMFULL : S_OK;
  });
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  // DWORD is unsigned, so this one bound leaves just the three known origins for the mapping
  // below.
  if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  return Guarded(STG_E_INVALIDFUNCTION, [&] {
    const TSeekOrigin from = origin == STREAM_SEEK_SET ? soBeginning : origin == STREAM_SEEK_CUR ? soCurrent : soEnd;
    const std::int64_t position = FStream->Seek(move.QuadPart, from);
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(position);
    return S_OK;
  });
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER newSize) {
  // A larger value would turn negative in the cast to the signed size TStream takes.
  if (newSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
  return Guarded(E_FAIL, [&] {
    const auto size = static_cast<std::int64_t>(newSize.QuadPart);
    FStream->SetSize(size);
    // The size is read back, so a stream that ignores the request without raising is reported as
    // E_FAIL.
    return FStream->GetSize() == size ? S_OK : E_FAIL;
  });
}

HRESULT TStreamAdapter::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  return Guarded(E_FAIL, [&] {
    std::vector<std::uint8_t> buffer(64 * 1024);
    ULONGLONG left = count.QuadPart;
    ULONGLONG totalRead = 0;
    ULONGLONG totalWritten = 0;
    HRESULT result = S_OK;
    while (left > 0) {
      const auto chunk = static_cast<std::int64_t>(std::min<ULONGLONG>(left, buffer.size()));
      const std::int64_t got = FStream->Read(buffer.data(), chunk);
      // Reaching the end of the source early is no error: the result stays S_OK and the totals
      // show how much was copied. A count of 150000 moves in chunks of 65536, 65536 and 18928
      // bytes.
      if (got <= 0) break;
      totalRead += static_cast<ULONGLONG>(got);
      ULONG put = 0;
      result = target->Write(buffer.data(), static_cast<ULONG>(got), &put);
      totalWritten += put;
      if (FAILED(result) || put < static_cast<ULONG>(got)) {
        // A target that takes less than offered yet reports success would otherwise pass for a
        // complete copy.
        if (SUCCEEDED(result)) result = STG_E_MEDIUMFULL;
        break;
      }
      left -= static_cast<ULONGLONG>(got);
    }
    if (read) read->QuadPart = totalRead;
    if (written) written->QuadPart = totalWritten;
    return result;
  });
}

HRESULT TStreamAdapter::Commit(DWORD) { return S_OK; }

HRESULT TStreamAdapter::Revert() { return kStgReverted; }

HRESULT TStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT TStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT TStreamAdapter::Stat(STATSTG* stat, DWORD flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  return Guarded(E_FAIL, [&] {
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(FStream->GetSize());
    if (flags != STATFLAG_NONAME) {
      if (auto* file = dynamic_cast<TFileStream*>(FStream)) {
        // The name is allocated with the COM task allocator because the caller of Stat has to
        // release it with CoTaskMemFree.
        stat->pwcsName = runtime::CoTaskMemDup(file->FileName());
        if (!stat->pwcsName) return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  });
}

HRESULT TStreamAdapter::Clone(IStream** clone) {
  // The caller's pointer is cleared even though cloning is refused, so it holds no stale value.
  if (clone) *clone = nullptr;
  return E_NOTIMPL;
}
