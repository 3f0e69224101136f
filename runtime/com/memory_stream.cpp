#include "runtime/com/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "runtime/system/last_error.h"

namespace {

using Bytes = std::vector<std::byte>;

// Grows or shrinks `bytes`, zeroing what is added; false when memory runs out.
bool ResizeBytes(Bytes& bytes, ULONGLONG size) {
  if (size > bytes.max_size()) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Global memory blocks

struct GlobalBlock {
  Bytes bytes;
  bool moveable = false;
  unsigned locks = 0;
};

// Every live block by its handle: a fixed block's address, or the record's
// own address for a movable block.
struct GlobalRegistry {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;

  GlobalBlock* Find(HGLOBAL handle) {
    const auto it = blocks.find(handle);
    return it == blocks.end() ? nullptr : it->second.get();
  }

  // Resizes a block; a fixed block that had to move is filed under its new
  // address, which is returned (null when it may not move or memory runs out).
  HGLOBAL Resize(HGLOBAL handle, GlobalBlock& block, ULONGLONG size, bool mayMove) {
    if (!block.moveable && size > block.bytes.capacity() && !mayMove) return nullptr;
    if (!ResizeBytes(block.bytes, size)) return nullptr;
    if (block.moveable || block.bytes.data() == handle) return handle;
    auto node = blocks.extract(handle);
    node.key() = block.bytes.data();
    blocks.insert(std::move(node));
    return block.bytes.data();
  }
};

// Never destroyed, so streams released during exit still find it.
GlobalRegistry& Registry() {
  static auto* registry = new GlobalRegistry;
  return *registry;
}

// ---------------------------------------------------------------------------
// Streams

constexpr DWORD kReadWriteMode = 2;  // STGM_READWRITE
constexpr ULONG kCopyChunk = 64 * 1024;

// IStream over a byte vector that a subclass provides through Access().
class BufferStream : public runtime::ComObject<IStream> {
 public:
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    const HRESULT hr = Access([&](Bytes& bytes) {
      if (position_ < bytes.size()) {
        done = static_cast<ULONG>(std::min<ULONGLONG>(count, bytes.size() - position_));
        std::memcpy(buffer, bytes.data() + position_, done);
      }
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    position_ += done;
    if (read) *read = done;
    return done < count ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    const ULONGLONG end = position_ + count;
    if (end < position_) return STG_E_MEDIUMFULL;
    const HRESULT hr = Access([&](Bytes& bytes) {
      // Writing past the end grows the buffer; a gap left by a seek is zeroed.
      if (end > bytes.size() && !Grow(bytes, end)) return STG_E_MEDIUMFULL;
      std::memcpy(bytes.data() + position_, buffer, count);
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    position_ = end;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    ULONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET:
        break;
      case STREAM_SEEK_CUR:
        base = position_;
        break;
      case STREAM_SEEK_END:
        if (const HRESULT hr = Access([&](Bytes& bytes) {
              base = bytes.size();
              return S_OK;
            });
            FAILED(hr)) {
          return hr;
        }
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // A position before the start is an error and leaves the position alone.
    LONGLONG target = 0;
    if (base > static_cast<ULONGLONG>(INT64_MAX) ||
        __builtin_add_overflow(static_cast<LONGLONG>(base), move.QuadPart, &target) || target < 0) {
      return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    return Access([&](Bytes& bytes) { return Grow(bytes, newSize.QuadPart) ? S_OK : STG_E_MEDIUMFULL; });
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override {
    ULONGLONG totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    if (!target) {
      hr = STG_E_INVALIDPOINTER;
    } else {
      // Chunk by chunk, so the target may be this stream or share its block.
      std::vector<std::byte> chunk(static_cast<std::size_t>(std::min<ULONGLONG>(count.QuadPart, kCopyChunk)));
      for (ULONGLONG left = count.QuadPart; left > 0;) {
        const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(left, kCopyChunk));
        ULONG got = 0;
        hr = Read(chunk.data(), want, &got);
        if (FAILED(hr)) break;
        hr = S_OK;
        if (got == 0) break;
        totalRead += got;
        ULONG put = 0;
        hr = target->Write(chunk.data(), got, &put);
        totalWritten += put;
        if (FAILED(hr)) break;
        left -= got;
        if (got < want) break;
      }
    }
    if (read) read->QuadPart = totalRead;
    if (written) written->QuadPart = totalWritten;
    return hr;
  }

  // Changes go straight to the buffer: nothing to commit or revert.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  // Memory streams have no region locking, as on the platform.
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    ULONGLONG size = 0;
    if (const HRESULT hr = Access([&](Bytes& bytes) {
          size = bytes.size();
          return S_OK;
        });
        FAILED(hr)) {
      return hr;
    }
    // Memory streams have no name, so there is none to hand out.
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    stat->grfMode = kReadWriteMode;
    return S_OK;
  }

 protected:
  // Runs `work` on the stream's bytes, which it may resize through Grow.
  virtual HRESULT Access(const std::function<HRESULT(Bytes&)>& work) = 0;
  virtual bool Grow(Bytes& bytes, ULONGLONG size) { return ResizeBytes(bytes, size); }

  ULONGLONG position_ = 0;
};

class MemoryStream final : public BufferStream {
 public:
  explicit MemoryStream(Bytes bytes, ULONGLONG position = 0) : bytes_(std::move(bytes)) {
    position_ = position;
  }

  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = nullptr;
    try {
      ComPtr<IStream> copy(new MemoryStream(bytes_, position_));
      *clone = copy.Detach();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 protected:
  HRESULT Access(const std::function<HRESULT(Bytes&)>& work) override { return work(bytes_); }

 private:
  Bytes bytes_;
};

// The block and the promise to free it, shared by a stream and its clones.
struct SharedHGlobal {
  HGLOBAL handle;  // read and changed under the registry's lock
  bool deleteOnRelease;

  SharedHGlobal(HGLOBAL block, bool freeOnRelease) : handle(block), deleteOnRelease(freeOnRelease) {}
  SharedHGlobal(const SharedHGlobal&) = delete;
  SharedHGlobal& operator=(const SharedHGlobal&) = delete;
  ~SharedHGlobal() {
    if (deleteOnRelease) GlobalFree(handle);
  }
};

class HGlobalStream final : public BufferStream {
 public:
  explicit HGlobalStream(std::shared_ptr<SharedHGlobal> shared, ULONGLONG position = 0)
      : shared_(std::move(shared)) {
    position_ = position;
  }

  HGLOBAL Handle() const {
    std::lock_guard lock(Registry().mutex);
    return shared_->handle;
  }

  // The clone shares the block, as on the platform, with a position of its own.
  HRESULT Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = nullptr;
    try {
      ComPtr<IStream> copy(new HGlobalStream(shared_, position_));
      *clone = copy.Detach();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 protected:
  // The block is looked up on every access, so a block freed behind the
  // stream's back gives an error rather than a crash.
  HRESULT Access(const std::function<HRESULT(Bytes&)>& work) override {
    GlobalRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    block_ = registry.Find(shared_->handle);
    if (!block_) return STG_E_INVALIDHANDLE;
    const HRESULT hr = work(block_->bytes);
    block_ = nullptr;
    return hr;
  }

  // Called from inside Access: the stream may move a fixed block.
  bool Grow(Bytes&, ULONGLONG size) override {
    const HGLOBAL moved = Registry().Resize(shared_->handle, *block_, size, true);
    if (!moved) return false;
    shared_->handle = moved;
    return true;
  }

 private:
  std::shared_ptr<SharedHGlobal> shared_;
  GlobalBlock* block_ = nullptr;  // only during Access
};

GlobalBlock* FindOrFail(GlobalRegistry& registry, HGLOBAL handle) {
  GlobalBlock* block = registry.Find(handle);
  if (!block) SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto block = std::make_unique<GlobalBlock>();
  block->moveable = (flags & GMEM_MOVEABLE) != 0;
  try {
    // Room for one byte at least, so even an empty block has an address.
    block->bytes.reserve(std::max<SIZE_T>(bytes, 1));
  } catch (const std::exception&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->bytes.resize(bytes);
  const HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block.get()) : block->bytes.data();
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.blocks.emplace(handle, std::move(block));
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (registry.blocks.erase(block) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL handle) {
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  GlobalBlock* block = FindOrFail(registry, handle);
  if (!block) return nullptr;
  if (!block->moveable) return handle;
  ++block->locks;
  return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  GlobalBlock* block = FindOrFail(registry, handle);
  if (!block) return FALSE;
  if (!block->moveable) return TRUE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  GlobalBlock* block = FindOrFail(registry, handle);
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  GlobalRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  GlobalBlock* block = FindOrFail(registry, handle);
  if (!block) return nullptr;
  const HGLOBAL result = registry.Resize(handle, *block, bytes, (flags & GMEM_MOVEABLE) != 0);
  if (!result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return result;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  const bool created = block == nullptr;
  if (created) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
  } else {
    GlobalRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (!registry.Find(block)) return E_INVALIDARG;
  }
  try {
    ComPtr<IStream> result(new HGlobalStream(std::make_shared<SharedHGlobal>(block, deleteOnRelease != FALSE)));
    *stream = result.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    if (created) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!stream || !block) return E_INVALIDARG;
  const auto* ours = dynamic_cast<HGlobalStream*>(stream);
  if (!ours) return E_INVALIDARG;
  *block = ours->Handle();
  return S_OK;
}

namespace runtime {

ComPtr<IStream> CreateMemoryStream(const void* initial, std::size_t size) {
  Bytes bytes;
  if (initial && size) {
    const auto* first = static_cast<const std::byte*>(initial);
    bytes.assign(first, first + size);
  }
  return ComPtr<IStream>(new MemoryStream(std::move(bytes)));
}

}  // namespace runtime
