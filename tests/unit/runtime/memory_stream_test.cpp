/*
 * Tests two kinds of in-memory COM stream, one holding its own bytes and one laid over a global
 * memory block, together with the Global* calls the second kind rests on. ExerciseStream holds the
 * behaviour both kinds share, and the tests around it cover where they differ, above all whether a
 * clone copies the contents or shares them. The small helpers check the results of the calls they
 * wrap. ReadRest and ReadAll leave the position at the end, so a test that goes on using the
 * stream has to seek first or count on being there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/com/memory_stream.h"
#include "runtime/com/task_memory.h"
#include "runtime/system/last_error.h"

namespace {

// Signed, unlike Size, because distances from the current position or the end may point backwards.
LARGE_INTEGER Offset(LONGLONG value) { return LARGE_INTEGER{value}; }
ULARGE_INTEGER Size(ULONGLONG value) { return ULARGE_INTEGER{value}; }

// A seek by zero from the current position reports the position without moving it, so this can
// stand between any two steps of a test.
ULONGLONG Position(IStream* stream) {
  ULARGE_INTEGER position;
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
  return position.QuadPart;
}

ULONGLONG StreamSize(IStream* stream) {
  STATSTG stat;
  // STATFLAG_NONAME asks for no name, so there is no string for the caller to free.
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  return stat.cbSize.QuadPart;
}

// Everything from the current position to the end.
std::string ReadRest(IStream* stream) {
  std::string text;
  // The small buffer makes longer texts take several reads: 11 bytes come as 7 and 4. A text of
  // exactly 14 bytes comes as 7, 7 and a last read of 0, which ends the loop.
  char buffer[7];
  ULONG read = 0;
  do {
    // The last, short read answers S_FALSE, which is a success code, so comparing with S_OK would
    // fail here.
    EXPECT_TRUE(SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)));
    text.append(buffer, read);
  } while (read == sizeof buffer);
  return text;
}

std::string ReadAll(IStream* stream) {
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  return ReadRest(stream);
}

void Write(IStream* stream, std::string_view text) {
  ULONG written = 0;
  // ASSERT_EQ returns from this helper, not from the test that called it, so after a failed write
  // the test still runs on.
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  ASSERT_EQ(written, text.size());
}

// The checks every stream kind must pass.
void ExerciseStream(IStream* stream) {
  // Needs an empty stream at position 0, since the sizes and positions below are absolute. Each
  // block also builds on the contents and position the one before it left.
  Write(stream, "hello world");
  EXPECT_EQ(Position(stream), 11u);
  EXPECT_EQ(StreamSize(stream), 11u);

  // Read: S_OK when all came, S_FALSE when fewer were left.
  ASSERT_EQ(stream->Seek(Offset(6), STREAM_SEEK_SET, nullptr), S_OK);
  char buffer[16] = {};
  ULONG read = 0;
  // From offset 6, three bytes give "wor" and leave two. Asking for ten then yields "ld", and a
  // further read at the end yields nothing, still with S_FALSE and not an error.
  EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "wor");
  EXPECT_EQ(stream->Read(buffer, 10, &read), S_FALSE);
  EXPECT_EQ(std::string(buffer, read), "ld");
  EXPECT_EQ(stream->Read(buffer, 10, &read), S_FALSE);
  EXPECT_EQ(read, 0u);

  // Seek from each origin.
  ULARGE_INTEGER position;
  // The stream is 11 bytes long, so 5 back from the end is 6, and 2 back from there is 4.
  ASSERT_EQ(stream->Seek(Offset(-5), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 6u);
  ASSERT_EQ(stream->Seek(Offset(-2), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 4u);
  ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 3u);
  // Before the start, or an unknown origin: an error, the position stays.
  EXPECT_EQ(stream->Seek(Offset(-1), STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
  // From position 3 this would land on -1, as would 12 back from the end of 11 bytes.
  EXPECT_EQ(stream->Seek(Offset(-4), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(Offset(-12), STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
  // The known origins are 0, 1 and 2, so 3 is the first unknown one.
  EXPECT_EQ(stream->Seek(Offset(0), 3, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(Position(stream), 3u);

  // Overwrite in the middle, then past the end: the gap reads as zeros.
  Write(stream, "LO");
  // The refused seeks left the position at 3, so "LO" replaced bytes 3 and 4 and the size did not
  // change.
  EXPECT_EQ(ReadAll(stream), "helLO world");
  ASSERT_EQ(stream->Seek(Offset(13), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(StreamSize(stream), 11u);  // seeking alone does not grow
  // The stream ended at 11 and this byte lands at 13, so bytes 11 and 12 form the gap and the size
  // becomes 14.
  Write(stream, "!");
  EXPECT_EQ(StreamSize(stream), 14u);
  // The length is given because the text holds zeros, at which a plain literal would end.
  EXPECT_EQ(ReadAll(stream), std::string("helLO world\0\0!", 14));

  // SetSize cuts and extends without moving the position.
  ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->SetSize(Size(5)), S_OK);
  EXPECT_EQ(Position(stream), 2u);
  EXPECT_EQ(ReadAll(stream), "helLO");
  // Bytes 5 and 6 held " w" before the cut. Growing again has to show zeros there, not the old
  // contents.
  ASSERT_EQ(stream->SetSize(Size(7)), S_OK);
  EXPECT_EQ(ReadAll(stream), std::string("helLO\0\0", 7));
  ASSERT_EQ(stream->SetSize(Size(5)), S_OK);

  // Null buffers, and the parts memory streams do not have.
  EXPECT_EQ(stream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  // With a count of zero the pointer is not needed, so null is accepted here.
  EXPECT_EQ(stream->Write(nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Commit(0), S_OK);
  EXPECT_EQ(stream->Revert(), S_OK);
  EXPECT_EQ(stream->LockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->UnlockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);

  STATSTG stat;
  // Unlike StreamSize, this asks for the name too. A memory stream has none, so the field must be
  // null and there is nothing to free.
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  EXPECT_EQ(stat.pwcsName, nullptr);
}

// Compares the count of outstanding task memory before and after each test, so a stream call that
// leaves such memory behind fails the test that made it. The ComPtr locals of a test body are gone
// before TearDown runs, so their streams have been released by then.
class MemoryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { outstanding_ = runtime::CoTaskMemOutstanding(); }
  void TearDown() override { EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding_); }

 private:
  // The count at the start is kept, instead of expecting zero, so memory held from before the test
  // does not matter.
  long outstanding_ = 0;
};

TEST_F(MemoryStreamTest, MemoryStreamBehavesAsAStream) {
  ComPtr<IStream> stream = runtime::CreateMemoryStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(StreamSize(stream.Get()), 0u);
  ExerciseStream(stream.Get());
}

TEST_F(MemoryStreamTest, MemoryStreamStartsWithACopyAtPositionZero) {
  char initial[] = "abc";
  ComPtr<IStream> stream = runtime::CreateMemoryStream(initial, 3);
  // Changing the source afterwards shows that the stream took a copy: "abc" must still come out.
  initial[0] = 'X';
  EXPECT_EQ(Position(stream.Get()), 0u);
  EXPECT_EQ(ReadAll(stream.Get()), "abc");
  EXPECT_TRUE(stream.As<ISequentialStream>());
  EXPECT_TRUE(stream.As<IUnknown>());
}

TEST_F(MemoryStreamTest, MemoryStreamCloneSharesNothing) {
  ComPtr<IStream> stream = runtime::CreateMemoryStream("0123456789", 10);
  ASSERT_EQ(stream->Seek(Offset(4), STREAM_SEEK_SET, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Position(clone.Get()), 4u);
  // The clone starts at the original's position, 4, so this replaces its bytes 4 and 5. The
  // original must keep both its digits and its own position.
  Write(clone.Get(), "ab");
  EXPECT_EQ(ReadAll(clone.Get()), "0123ab6789");
  EXPECT_EQ(Position(stream.Get()), 4u);
  EXPECT_EQ(ReadAll(stream.Get()), "0123456789");
  EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryStreamTest, CopyToMovesBothPositions) {
  ComPtr<IStream> source = runtime::CreateMemoryStream("0123456789", 10);
  ComPtr<IStream> target = runtime::CreateMemoryStream("xy", 2);
  ASSERT_EQ(source->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(target->Seek(Offset(0), STREAM_SEEK_END, nullptr), S_OK);
  ULARGE_INTEGER read, written;
  // Five bytes from offset 2 are "23456". The source ends at 2 + 5 = 7, and so does the target,
  // which began at its end, 2.
  ASSERT_EQ(source->CopyTo(target.Get(), Size(5), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 5u);
  EXPECT_EQ(Position(source.Get()), 7u);
  EXPECT_EQ(Position(target.Get()), 7u);
  EXPECT_EQ(ReadAll(target.Get()), "xy23456");

  // More than is left copies what is left.
  ASSERT_EQ(source->Seek(Offset(8), STREAM_SEEK_SET, nullptr), S_OK);
  // The target still stands at its end after ReadAll, so "89" is appended. The count is the
  // largest there is, and adding it to position 8 would overflow, so it has to be limited to the
  // two bytes left.
  ASSERT_EQ(source->CopyTo(target.Get(), Size(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 2u);
  EXPECT_EQ(written.QuadPart, 2u);
  EXPECT_EQ(ReadAll(target.Get()), "xy2345689");

  EXPECT_EQ(source->CopyTo(nullptr, Size(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryStreamTest, CopyToCarriesLargeStreamsWhole) {
  std::vector<char> data(300 * 1024);
  // Neighbouring bytes differ by 7 and wrap at the size of a char, so a lost or doubled byte shows
  // in the final comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ComPtr<IStream> source = runtime::CreateMemoryStream(data.data(), data.size());
  ComPtr<IStream> target = runtime::CreateMemoryStream();
  ULARGE_INTEGER read, written;
  ASSERT_EQ(source->CopyTo(target.Get(), Size(data.size()), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, data.size());
  EXPECT_EQ(written.QuadPart, data.size());
  EXPECT_EQ(ReadAll(target.Get()), std::string(data.begin(), data.end()));
}

// ---------------------------------------------------------------------------
// Global memory

TEST_F(MemoryStreamTest, GlobalBlocksFixedAndMovable) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 16u);
  // A fixed block's handle is its address.
  EXPECT_EQ(GlobalLock(fixed), fixed);
  // A fixed block has no lock count to bring to zero, so unlocking it reports success, unlike the
  // last unlock of a movable block below.
  EXPECT_TRUE(GlobalUnlock(fixed));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<char*>(fixed)[i], 0);

  HGLOBAL movable = GlobalAlloc(GHND, 8);
  ASSERT_NE(movable, nullptr);
  auto* bytes = static_cast<char*>(GlobalLock(movable));
  ASSERT_NE(bytes, nullptr);
  // A movable block's handle is not its address, so its bytes can be reached only through
  // GlobalLock.
  EXPECT_NE(static_cast<void*>(bytes), movable);
  // Eight bytes take in the terminating zero, which the EXPECT_STREQ after the resize relies on.
  std::memcpy(bytes, "movable", 8);
  // Locks are counted.
  EXPECT_EQ(GlobalLock(movable), bytes);
  EXPECT_TRUE(GlobalUnlock(movable));
  // FALSE has two meanings, and the last error tells them apart. The second unlock brings the
  // count from 1 to 0 and must clear the error set here, while the third finds no lock and reports
  // ERROR_NOT_LOCKED.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GlobalUnlock(movable));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(movable));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  // Growing keeps the handle and the contents; new bytes are zero.
  EXPECT_EQ(GlobalReAlloc(movable, 4096, GMEM_ZEROINIT), movable);
  EXPECT_EQ(GlobalSize(movable), 4096u);
  // Locked again because growing may have moved the bytes, even though the handle stayed the same.
  bytes = static_cast<char*>(GlobalLock(movable));
  EXPECT_STREQ(bytes, "movable");
  EXPECT_EQ(bytes[4095], 0);
  GlobalUnlock(movable);

  // A fixed block moves only when allowed to, and then its handle changes.
  EXPECT_EQ(GlobalReAlloc(fixed, 8, 0), fixed);
  EXPECT_EQ(GlobalSize(fixed), 8u);
  EXPECT_EQ(GlobalReAlloc(fixed, 1 << 20, 0), nullptr);
  // A failed resize leaves the block as it was, so the old handle is still valid and still has to
  // be freed.
  EXPECT_EQ(GlobalSize(fixed), 8u);
  std::memcpy(fixed, "fixed", 6);
  // For a fixed block this flag gives leave to move. The result is still used directly as an
  // address below.
  HGLOBAL moved = GlobalReAlloc(fixed, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(static_cast<char*>(moved), "fixed");
  EXPECT_EQ(GlobalSize(moved), 1u << 20);
  // The block may also have grown in place. Only after a move is the old handle dead, and a dead
  // handle has size 0.
  if (moved != fixed) {
    EXPECT_EQ(GlobalSize(fixed), 0u);
  }

  // GlobalFree returns null on success and the handle itself on failure. Freeing null counts as
  // success.
  EXPECT_EQ(GlobalFree(moved), nullptr);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST_F(MemoryStreamTest, ForeignAndFreedHandlesAreRejected) {
  int local = 0;
  HGLOBAL foreign = &local;
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(GlobalFree(freed), nullptr);
  // One address never came from GlobalAlloc and the other handle is no longer valid. Both must be
  // turned down in the same way.
  for (HGLOBAL bad : {foreign, freed}) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GlobalUnlock(bad));
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalReAlloc(bad, 8, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Starts as a non-null dummy, so the check below shows that the failed call itself stored
    // null.
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(CreateStreamOnHGlobal(bad, TRUE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
  }
  // Still zero, so none of the calls wrote through the foreign address.
  EXPECT_EQ(local, 0);
}

TEST_F(MemoryStreamTest, EmptyBlocksHaveAnAddress) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  // Null from GlobalLock means failure, so a block of no bytes must still give some address.
  EXPECT_NE(GlobalLock(block), nullptr);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

// ---------------------------------------------------------------------------
// Streams on global memory

TEST_F(MemoryStreamTest, HGlobalStreamBehavesAsAStream) {
  ComPtr<IStream> stream;
  // A null handle makes the stream allocate a block of its own, and TRUE has that block freed with
  // the stream.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
  ExerciseStream(stream.Get());
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

TEST_F(MemoryStreamTest, HGlobalStreamWorksOnTheBlockItself) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
  // No terminating zero is stored, so the stream's size must come from the block's size and not
  // from the text.
  std::memcpy(GlobalLock(block), "start", 5);
  GlobalUnlock(block);

  ComPtr<IStream> stream;
  // FALSE leaves the block with the test, which frees it at the end.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, stream.ReleaseAndGetAddressOf()), S_OK);
  // The block's contents are the stream's, from position 0.
  EXPECT_EQ(StreamSize(stream.Get()), 5u);
  EXPECT_EQ(Position(stream.Get()), 0u);
  EXPECT_EQ(ReadRest(stream.Get()), "start");

  // Writes go to the block, which grows to the stream's size.
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  Write(stream.Get(), "STARTED");
  EXPECT_EQ(GlobalSize(block), 7u);
  // The block is locked anew for each access, since the growth from 5 to 7 bytes may have moved
  // it.
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(block)), 7), "STARTED");
  GlobalUnlock(block);

  // And the stream sees what is written into the block.
  std::memcpy(GlobalLock(block), "re", 2);
  GlobalUnlock(block);
  EXPECT_EQ(ReadAll(stream.Get()), "reARTED");

  HGLOBAL under = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &under), S_OK);
  EXPECT_EQ(under, block);

  // Without deleteOnRelease the block outlives the stream.
  stream.Reset();
  // A freed handle would report 0 here.
  EXPECT_EQ(GlobalSize(block), 7u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(MemoryStreamTest, HGlobalStreamFreesItsBlockWithTheLastClone) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &block), S_OK);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  Write(stream.Get(), "shared");

  // A clone shares the block with a position of its own.
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  // The clone takes over the position the original had when cloned, 6, and the two move apart from
  // then on.
  EXPECT_EQ(Position(clone.Get()), 6u);
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  Write(clone.Get(), "S");
  EXPECT_EQ(ReadAll(stream.Get()), "Shared");
  HGLOBAL cloneBlock = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(clone.Get(), &cloneBlock), S_OK);
  EXPECT_EQ(cloneBlock, block);

  stream.Reset();
  // The clone still holds the block, so releasing the original must not free it.
  EXPECT_EQ(GlobalSize(block), 6u);
  clone.Reset();
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalFree(block), block);  // already freed
}

TEST_F(MemoryStreamTest, HGlobalStreamOverAFixedBlockFollowsItsMoves) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 2);
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
  const std::string big(1 << 20, 'z');
  Write(stream.Get(), big);
  // Growing from 2 bytes to 1 MiB may move the block, and a fixed block's handle changes when it
  // moves. The handle has to be asked for again, as the old one may be dead.
  HGLOBAL now = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &now), S_OK);
  EXPECT_EQ(GlobalSize(now), big.size());
  EXPECT_EQ(GlobalLock(now), now);
  EXPECT_EQ(ReadAll(stream.Get()), big);
  stream.Reset();
  // Releasing the stream must free the block it holds now, not the handle it was created with.
  EXPECT_EQ(GlobalSize(now), 0u);
}

TEST_F(MemoryStreamTest, HGlobalStreamSurvivesItsBlockBeingFreed) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, stream.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(GlobalFree(block), nullptr);
  char buffer[4];
  ULONG read = 0;
  // The stream has to notice on each call that its handle is dead and answer with an error,
  // without touching the freed memory.
  EXPECT_EQ(stream->Read(buffer, 4, &read), STG_E_INVALIDHANDLE);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_INVALIDHANDLE);
  EXPECT_EQ(stream->SetSize(Size(1)), STG_E_INVALIDHANDLE);
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), STG_E_INVALIDHANDLE);
}

TEST_F(MemoryStreamTest, GetHGlobalFromStreamRejectsOtherStreams) {
  ComPtr<IStream> memory = runtime::CreateMemoryStream();
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  // This is a working IStream but has no global block beneath it, so there is no handle to give
  // out.
  EXPECT_EQ(GetHGlobalFromStream(memory.Get(), &block), E_INVALIDARG);
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);
}

TEST_F(MemoryStreamTest, CopyBetweenStreamsSharingABlock) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
  Write(stream.Get(), "abc");
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // The clone sits at the end: copying appends the stream to itself.
  ULARGE_INTEGER read, written;
  // The source reads bytes 0 to 2 while the target writes bytes 3 to 5 of the same block. That
  // block grows during the copy and may move, so an address taken for reading must not be kept
  // across the write.
  ASSERT_EQ(stream->CopyTo(clone.Get(), Size(3), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(ReadAll(stream.Get()), "abcabc");
}

}  // namespace
