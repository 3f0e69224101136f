#pragma once
// THandleStream reads and writes an open file descriptor; TFileStream opens a
// file by name and closes it when freed.

#include "vcl/classes/stream.h"

// File open modes. The sharing flags are accepted for compatibility; files on
// this platform are not locked against other openers.
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
inline constexpr unsigned fmExclusive = 0x0004;  // with fmCreate: fail when the file exists
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;
// Creates the file (emptying one that exists) and opens it for reading and writing.
inline constexpr unsigned fmCreate = 0xFF00;

class THandleStream : public TStream {
  VUV_CLASS(THandleStream, TStream)

 public:
  // Does not take ownership of AHandle.
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}

  int Handle() const { return FHandle; }

  // Read answers 0 when the descriptor fails, as at the end of the file.
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // Truncates or extends the file; the position moves to NewSize.
  void SetSize(std::int64_t NewSize) override;

 protected:
  int FHandle;
};

class TFileStream : public THandleStream {
  VUV_CLASS(TFileStream, THandleStream)

 public:
  // Raises EFCreateError (fmCreate) or EFOpenError, naming the file and the
  // system's reason. A folder cannot be opened as a file stream.
  TFileStream(const String& AFileName, unsigned Mode, unsigned Rights = 0666);
  ~TFileStream() override;

  const String& FileName() const { return FFileName; }

 private:
  String FFileName;
};
