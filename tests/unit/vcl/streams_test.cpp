/*
 * Exercises byte streams over memory, text, fixed blocks and disk files, and the adapter that
 * offers such a stream to COM callers as an IStream. Small helpers move plain strings in and out;
 * the two that read and write advance the stream position, so within a test the order of steps
 * matters. Raw Read and Write report short counts, while the Buffer calls throw, and the tests
 * check both sides of that split. File tests work in a directory that their fixture creates and
 * removes. Adapter tests add one stream that throws and one that reports its own destruction.
 */
#include "vcl/classes/streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/com/task_memory.h"

namespace {

// Copies the block by size, so embedded zeros survive, and neither uses nor moves the stream
// position.
std::string Content(TCustomMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.GetSize()));
}

void WriteText(TStream& stream, const std::string& text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Cuts the result to the number of bytes Read reports, so a short read gives a shorter string and
// a read at the end gives "". The count must not be negative, because the cast would turn it into
// a huge size.
std::string ReadText(TStream& stream, std::int64_t count) {
  std::string out(static_cast<std::size_t>(count), '\0');
  out.resize(static_cast<std::size_t>(stream.Read(out.data(), count)));
  return out;
}

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
  TMemoryStream stream;
  WriteText(stream, "hello world");
  EXPECT_EQ(stream.GetPosition(), 11);
  EXPECT_EQ(stream.GetSize(), 11);

  struct Case {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t position;
    std::string next3;
  };
  // The rows run in order on one stream. The soCurrent row depends on the row before it: that one
  // seeks to 6 and reads three bytes, leaving 9, and 9 - 2 = 7. Seeking to 20, past the end, is
  // allowed and simply reads nothing.
  const Case cases[] = {
      {0, soFromBeginning, 0, "hel"}, {6, soBeginning, 6, "wor"}, {-2, soCurrent, 7, "orl"},
      {-5, soFromEnd, 6, "wor"},      {0, soEnd, 11, ""},         {20, soBeginning, 20, ""},
      {-1, soEnd, 10, "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stream.Seek(c.offset, c.origin), c.position);
    EXPECT_EQ(ReadText(stream, 3), c.next3) << c.offset;
  }
  // 11 - 12 = -1 lies before the start. The refused seek leaves the position at 11, where the last
  // row's read of "d" ended.
  EXPECT_THROW(stream.Seek(-12, soEnd), EStreamError);
  EXPECT_EQ(stream.GetPosition(), 11);

  // Writing past the end leaves zeros in the gap; overwriting keeps the size.
  stream.SetPosition(13);
  WriteText(stream, "!");
  // The length 14 is given because a string built from the bare literal would stop at the first
  // zero. Eleven text bytes are followed by zeros at 11 and 12 and the mark at 13.
  EXPECT_EQ(Content(stream), std::string("hello world\0\0!", 14));
  stream.SetPosition(0);
  WriteText(stream, "J");
  EXPECT_EQ(Content(stream).substr(0, 5), "Jello");
  EXPECT_EQ(stream.GetSize(), 14);

  // The position is 1 after writing "J", which is inside the new size, so shrinking does not move
  // it.
  stream.SetSize(5);
  EXPECT_EQ(stream.GetPosition(), 1);
  EXPECT_EQ(Content(stream), "Jello");
  // Growing again must give zeros, not the " w" that stood at offsets 5 and 6 before the cut.
  stream.SetSize(7);
  EXPECT_EQ(Content(stream), std::string("Jello\0\0", 7));
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
  stream.Clear();
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(ReadText(stream, 4), "");
}

TEST(MemoryStream, BufferCallsInsistOnTheWholeCount) {
  TBytesStream stream(TBytes{1, 2, 3});
  std::uint8_t buffer[4] = {};
  try {
    stream.ReadBuffer(buffer, 4);
    // FAIL records a failure and returns instead of throwing, so the catch below cannot swallow
    // it.
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Stream read error");
  }
  // Rewinds explicitly, so the next read does not depend on where the failed one left the
  // position.
  stream.SetPosition(0);
  stream.ReadBuffer(buffer, 3);
  EXPECT_EQ(buffer[2], 3);

  std::uint8_t block[4] = {};
  TPointerStream fixed(block, sizeof block);
  // A stream over a caller's array cannot grow. The first four of the five bytes are still stored
  // before the error, so a failed WriteBuffer may have changed the data.
  EXPECT_THROW(fixed.WriteBuffer("12345", 5), EWriteError);
  EXPECT_EQ(std::memcmp(block, "1234", 4), 0);
  TPointerStream readOnly(block, sizeof block, true);
  // A read-only block refuses by returning 0 and does not throw. The position stays at 0, so the
  // next read still gets all four bytes.
  EXPECT_EQ(readOnly.Write("x", 1), 0);
  EXPECT_EQ(ReadText(readOnly, 9), "1234");
}

TEST(MemoryStream, CopyFromTakesAllOrACount) {
  TStringStream source(String(u"0123456789"));
  TMemoryStream target;
  // Position 7 makes the next check meaningful: copying from there would give 3 bytes, not 10.
  source.SetPosition(7);
  EXPECT_EQ(target.CopyFrom(&source, 0), 10);  // 0: everything, from the start
  EXPECT_EQ(Content(target), "0123456789");

  source.SetPosition(2);
  TMemoryStream part;
  // A positive count copies from the current position instead: bytes 2 to 4, leaving the source at
  // 5. Five bytes then remain, so asking for 6 below is a read error and not a short copy.
  EXPECT_EQ(part.CopyFrom(&source, 3), 3);
  EXPECT_EQ(Content(part), "234");
  EXPECT_EQ(source.GetPosition(), 5);
  EXPECT_THROW(part.CopyFrom(&source, 6), EReadError);
  EXPECT_THROW(part.CopyFrom(nullptr), EStreamError);
}

TEST(StringStream, HoldsTextInItsEncoding) {
  TStringStream utf8(String(u"grüße €"));
  // The literal is split before "e" because a hex escape takes every hex digit that follows, and
  // "e" is one.
  EXPECT_EQ(Content(utf8),
            "gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  EXPECT_EQ(utf8.DataString(), u"grüße €");
  EXPECT_EQ(utf8.Encoding(), TEncoding::UTF8());

  TStringStream ansi(String(u"ä€✓"), TEncoding::ANSI());
  EXPECT_EQ(Content(ansi), "\xE4\x80?");  // no place for the check mark in the code page
  // The replacement is final: decoding gives back the question mark, not the original character.
  EXPECT_EQ(ansi.DataString(), u"ä€?");

  TStringStream built;
  built.WriteString(u"abc");
  built.WriteString(u"ü");
  EXPECT_EQ(built.DataString(), u"abcü");
  built.SetPosition(1);
  EXPECT_EQ(built.ReadString(2), u"bc");
  EXPECT_EQ(built.ReadString(), u"ü");
  EXPECT_EQ(built.ReadString(), u"");
  // The content is five bytes, one for each of a, b, c and two for ü. The check is only a lower
  // bound, so Bytes() may be longer than the text.
  EXPECT_GE(built.Bytes().size(), 5u);

  TStringStream fromBytes(TBytes{'h', 0xC3, 0xA9});
  EXPECT_EQ(fromBytes.DataString(), u"hé");
}

// Gives each test its own directory, named after the process id and the test, so that tests
// running side by side do not touch each other's files. TearDown removes the directory with
// everything in it, also after a failed check.
class StreamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("streams_test_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  String Path(const char* name) const { return runtime::FromUtf8((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(StreamFiles, FileStreamModes) {
  {
    // Each stream lives in its own block, so it is destroyed before the next one opens the same
    // file.
    TFileStream created(Path("a.bin"), fmCreate);
    WriteText(created, "0123456789");
    EXPECT_EQ(created.GetSize(), 10);
    EXPECT_EQ(created.FileName(), Path("a.bin"));
  }
  {
    TFileStream reader(Path("a.bin"), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(reader.GetSize(), 10);
    reader.Seek(-3, soEnd);
    EXPECT_EQ(ReadText(reader, 10), "789");
    // The raw Write reports 0 bytes on a file opened for reading; WriteText goes through
    // WriteBuffer, which turns the same refusal into an exception.
    EXPECT_EQ(reader.Write("x", 1), 0);
    EXPECT_THROW(WriteText(reader, "x"), EWriteError);
  }
  {
    TFileStream editor(Path("a.bin"), fmOpenReadWrite);
    editor.SetPosition(2);
    WriteText(editor, "AB");
    // The write turned the content into "01AB456789" and left the position at 4. SetSize cuts it
    // to "01AB45" and moves the position to the new end, 6, unlike the memory stream above, which
    // stayed at 1.
    editor.SetSize(6);
    EXPECT_EQ(editor.GetPosition(), 6);
  }
  {
    TFileStream reader(Path("a.bin"), fmOpenRead);
    EXPECT_EQ(ReadText(reader, 100), "01AB45");
  }
  // fmCreate empties an existing file.
  { TFileStream again(Path("a.bin"), fmCreate); }
  EXPECT_EQ(std::filesystem::file_size(dir_ / "a.bin"), 0u);
}

TEST_F(StreamFiles, OpenFailuresNameTheFile) {
  struct Case {
    String path;
    unsigned mode;
    bool create;
  };
  { TFileStream exists(Path("exists"), fmCreate); }
  // The create flag says which exception type a row must raise. The file "exists" is made
  // beforehand, because fmExclusive only fails when the file is already there.
  const Case cases[] = {
      {Path("missing.bin"), fmOpenRead, false},
      {Path("missing.bin"), fmOpenReadWrite, false},
      {runtime::FromUtf8(dir_.string()), fmOpenRead, false},  // a folder
      {Path("no/such/dir/x.bin"), fmCreate, true},
      {Path("exists"), fmCreate | fmExclusive, true},
      {u"", fmOpenRead, false},
  };
  for (const Case& c : cases) {
    try {
      TFileStream stream(c.path, c.mode);
      // ADD_FAILURE does not return, so the remaining rows still run.
      ADD_FAILURE() << "opened " << runtime::ToUtf8(c.path);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create);
      EXPECT_NE(e.Message().find(u"Cannot open file \"" + c.path + u"\""), String::npos)
          << runtime::ToUtf8(e.Message());
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create);
      EXPECT_NE(e.Message().find(u"Cannot create file \"" + c.path + u"\""), String::npos);
    }
  }
}

TEST_F(StreamFiles, MemoryStreamLoadsAndSavesFiles) {
  TStringStream source(String(u"payload ✓"));
  source.SaveToFile(Path("m.bin"));
  TMemoryStream loaded;
  // Text already in the stream shows that loading replaces the content and does not append to it.
  WriteText(loaded, "old");
  loaded.LoadFromFile(Path("m.bin"));
  EXPECT_EQ(loaded.GetPosition(), 0);
  EXPECT_EQ(Content(loaded), runtime::ToUtf8(u"payload ✓"));

  EXPECT_THROW(loaded.LoadFromFile(Path("absent")), EFOpenError);
  EXPECT_EQ(Content(loaded), runtime::ToUtf8(u"payload ✓"));  // kept

  TMemoryStream copy;
  // Loading from a stream must ignore this position; starting at byte 3 would give "load ✓".
  source.SetPosition(3);
  copy.LoadFromStream(&source);
  EXPECT_EQ(Content(copy), Content(loaded));
  TMemoryStream saved;
  copy.SetPosition(4);
  copy.SaveToStream(&saved);  // the whole block, whatever the position
  EXPECT_EQ(Content(saved), Content(copy));
}

// A stream whose every operation fails, to show that no exception crosses the adapter.
class TFailingStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { throw EReadError(u"broken"); }
  std::int64_t Write(const void*, std::int64_t) override { throw EWriteError(u"broken"); }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError(u"broken"); }
};

// Sets the caller's flag when destroyed, so the flag must outlive the stream.
class TTrackedStream : public TMemoryStream {
 public:
  explicit TTrackedStream(bool* freed) : freed_(freed) {}
  ~TTrackedStream() override { *freed_ = true; }

 private:
  bool* freed_;
};

TEST(StreamAdapter, ServesIStreamOverATStream) {
  TStringStream backing(String(u"abcdef"));
  ComPtr<IStream> stream(new TStreamAdapter(&backing));

  char buffer[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "abcd");
  // S_FALSE is a success code, so callers must look at the count to learn how much arrived.
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_FALSE);  // only two were left
  EXPECT_EQ(read, 2u);

  LARGE_INTEGER move;
  move.QuadPart = -3;
  ULARGE_INTEGER position;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 3u);
  ULONG written = 0;
  // Four bytes written at 3 overwrite "def" and extend the backing text from six bytes to seven.
  EXPECT_EQ(stream->Write("XYZW", 4, &written), S_OK);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(backing.DataString(), u"abcXYZW");

  ULARGE_INTEGER size;
  size.QuadPart = 2;
  EXPECT_EQ(stream->SetSize(size), S_OK);
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 2u);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  // The name was asked for, but a string stream has no file name to give.
  EXPECT_EQ(stat.pwcsName, nullptr);

  // CopyTo into another adapter.
  TMemoryStream target;
  ComPtr<IStream> targetStream(new TStreamAdapter(&target));
  move.QuadPart = 0;
  // CopyTo starts at the current position, so rewind first. Asking for 100 bytes when two are left
  // still succeeds, and both counts report 2.
  stream->Seek(move, STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER count, copiedIn, copiedOut;
  count.QuadPart = 100;
  EXPECT_EQ(stream->CopyTo(targetStream.Get(), count, &copiedIn, &copiedOut), S_OK);
  EXPECT_EQ(copiedIn.QuadPart, 2u);
  EXPECT_EQ(copiedOut.QuadPart, 2u);
  EXPECT_EQ(Content(target), "ab");

  EXPECT_EQ(stream->Commit(0), S_OK);
  EXPECT_TRUE(FAILED(stream->Revert()));
  // A non-null start value, never dereferenced, proves that Clone clears the pointer when it
  // fails.
  IStream* clone = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_TRUE(static_cast<bool>(stream.As<ISequentialStream>()));
}

TEST(StreamAdapter, FailuresBecomeStatusCodes) {
  TFailingStream failing;
  ComPtr<IStream> stream(new TStreamAdapter(&failing));
  char buffer[4];
  // Starting at 99 shows that a failed Read resets the count to 0.
  ULONG n = 99;
  EXPECT_TRUE(FAILED(stream->Read(buffer, 4, &n)));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(FAILED(stream->Write("x", 1, &n)));
  LARGE_INTEGER move;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  ULARGE_INTEGER size;
  EXPECT_TRUE(FAILED(stream->SetSize(size)));
  STATSTG stat;
  EXPECT_TRUE(FAILED(stream->Stat(&stat, STATFLAG_NONAME)));

  TMemoryStream memory;
  ComPtr<IStream> ok(new TStreamAdapter(&memory));
  EXPECT_EQ(ok->Seek(move, 7, nullptr), STG_E_INVALIDFUNCTION);
  move.QuadPart = -1;
  EXPECT_EQ(ok->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(ok->Read(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(ok->Write(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(ok->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
  ULARGE_INTEGER offset, count;
  EXPECT_EQ(ok->LockRegion(offset, count, 0), STG_E_INVALIDFUNCTION);
  // A constructor has no status code to return, so a null stream is reported by an exception.
  EXPECT_THROW(TStreamAdapter(nullptr), EArgumentException);
}

TEST(StreamAdapter, OwnershipDecidesWhoFreesTheStream) {
  bool freed = false;
  auto* owned = new TTrackedStream(&freed);
  {
    ComPtr<IStream> stream(new TStreamAdapter(owned, soOwned));
    // Two references share one adapter, and the owned stream must be gone once both have been
    // released at the closing brace.
    ComPtr<IStream> second = stream;
  }
  EXPECT_TRUE(freed);

  bool referencedFreed = false;
  // This stream is on the stack, so an adapter that deleted it would be an error; without soOwned
  // it must leave the stream alone.
  TTrackedStream referenced(&referencedFreed);
  { ComPtr<IStream> stream(new TStreamAdapter(&referenced)); }
  EXPECT_FALSE(referencedFreed);
}

TEST_F(StreamFiles, AdapterStatNamesAFileStream) {
  TFileStream file(Path("named.bin"), fmCreate);
  ComPtr<IStream> stream(new TStreamAdapter(&file));
  STATSTG stat;
  // ASSERT stops the test here, because the next line uses a pointer that only a successful Stat
  // fills in. By COM rules the caller has to free that name.
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(runtime::TakeCoTaskMemString(stat.pwcsName), Path("named.bin"));
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
}

}  // namespace
