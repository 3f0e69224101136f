/*
 * Declares the contract for byte streams: plain value structs, the seek and stat constants, and
 * two abstract interfaces, IStream extending ISequentialStream. The Inherited aliases let
 * InterfaceMatches walk from IStream through ISequentialStream to IUnknown, so an object that
 * lists only IStream also answers queries for its ancestors.
 */
#pragma once
// Byte streams as the platform's structured-storage interfaces define them.

#include "runtime/com/unknown.h"

struct LARGE_INTEGER {
  LONGLONG QuadPart = 0;
};
struct ULARGE_INTEGER {
  ULONGLONG QuadPart = 0;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STGTY_STREAM = 2;

struct STATSTG {
  LPWSTR pwcsName = nullptr;  // from the task allocator unless STATFLAG_NONAME
  DWORD type = STGTY_STREAM;
  ULARGE_INTEGER cbSize;
  DWORD grfMode = 0;
};

struct ISequentialStream : IUnknown {
  static constexpr GUID IID = "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}"_guid;
  using Inherited = IUnknown;

  // S_OK when all was read, S_FALSE when fewer bytes were left.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
  static constexpr GUID IID = "{0000000C-0000-0000-C000-000000000046}"_guid;
  using Inherited = ISequentialStream;

  // The move is signed so that it can go backwards from the current position or the end, while the
  // resulting position is unsigned.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** clone) = 0;
};
