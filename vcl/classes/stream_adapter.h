#pragma once
// TStreamAdapter: the platform's IStream over a TStream, so that a stream of
// ours can go wherever an IStream is asked for. With soOwned the adapter frees
// the stream when its last reference goes. No exception leaves an IStream
// method: failures come back as STG_E_* or E_* codes.

#include "runtime/com/stream.h"
#include "vcl/classes/stream.h"

enum class TStreamOwnership { soReference, soOwned };
using enum TStreamOwnership;

using TStreamAdapterBase = runtime::ComImplements<TInterfacedObject, IStream>;

class TStreamAdapter : public TStreamAdapterBase {
  VUV_CLASS(TStreamAdapter, TStreamAdapterBase)

 public:
  explicit TStreamAdapter(TStream* Stream, TStreamOwnership Ownership = soReference);
  ~TStreamAdapter() override;

  TStream* Stream() const { return FStream; }
  TStreamOwnership StreamOwnership() const { return FOwnership; }
  void SetStreamOwnership(TStreamOwnership Value) { FOwnership = Value; }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  // Our streams write through at once: nothing to commit.
  HRESULT Commit(DWORD flags) override;
  // STG_E_REVERTED: changes cannot be taken back.
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  // Size and type; the name is the file's for a TFileStream, none otherwise.
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** clone) override;

 private:
  TStream* FStream;
  TStreamOwnership FOwnership;
};
