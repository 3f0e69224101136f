#pragma once
// Byte streams in memory, and the platform's global memory blocks with the
// stream that reads and writes one.

#include "runtime/com/stream.h"

inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHResult(0x80030006);

// Global memory. A fixed block's handle is its address; a movable block's
// handle is a token that GlobalLock turns into the address. Every call checks
// the handle against the blocks that are alive and fails (with
// ERROR_INVALID_HANDLE) for anything else.
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null (ERROR_NOT_ENOUGH_MEMORY) when memory runs out. The bytes are zeroed
// with or without GMEM_ZEROINIT; other platform flags are accepted and ignored.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success; the handle back when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL block);
// The block's address, counting a lock on a movable block; null for a bad
// handle. The address stays valid until the block is resized or freed.
LPVOID GlobalLock(HGLOBAL block);
// TRUE while a movable block stays locked; FALSE with last error
// ERROR_SUCCESS when its last lock goes, ERROR_NOT_LOCKED when it had none.
// Fixed blocks answer TRUE.
BOOL GlobalUnlock(HGLOBAL block);
// Size in bytes; 0 (with ERROR_INVALID_HANDLE) for a bad handle.
SIZE_T GlobalSize(HGLOBAL block);
// Resizes a block, zeroing new bytes. A movable block keeps its handle; a
// fixed one may move (its handle then changes) only when `flags` has
// GMEM_MOVEABLE. Null on failure, the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);

// A stream over a global block: reads and writes go to the block itself,
// which grows as the stream is written past its end and always has the
// stream's size. With a null block a new movable block is made. With
// `deleteOnRelease` the block is freed when the last stream on it (clones
// included) is released. E_INVALIDARG for a handle that is not a live block.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for
// any other stream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);

namespace runtime {

// A stream over its own growable buffer, starting with a copy of `size`
// bytes at `initial` (none when null) and positioned at 0. Clones copy the
// bytes and the position and share nothing afterwards.
ComPtr<IStream> CreateMemoryStream(const void* initial = nullptr, std::size_t size = 0);

}  // namespace runtime
