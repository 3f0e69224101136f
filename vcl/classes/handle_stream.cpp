/*
 * Turns stream calls into POSIX calls on a file descriptor. The position is the descriptor's own,
 * so other users of the same open file move it too. Read and Write may transfer less than asked
 * and answer 0 on failure, while Seek, SetSize and opening a file throw with the system's reason.
 */
#include "vcl/classes/handle_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

VUV_REGISTER_CLASS(THandleStream) {}
VUV_REGISTER_CLASS(TFileStream) {
  c.Property(u"FileName", &TFileStream::FileName);
}

namespace {

String SystemReason(int error) { return runtime::FromUtf8(std::strerror(error)); }

int OpenFlags(unsigned Mode) {
  // fmCreate is several bits, so all of them must match. It is tested first because the low access
  // bits do not matter then.
  if ((Mode & fmCreate) == fmCreate) {
    return O_RDWR | O_CREAT | ((Mode & fmExclusive) ? O_EXCL : O_TRUNC);
  }
  // The low two bits hold the access mode, so fmOpenReadWrite | fmShareDenyWrite (0x22) gives 2
  // and opens with O_RDWR.
  switch (Mode & 0x3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(FHandle, Buffer, static_cast<std::size_t>(Count));
    if (n >= 0) return n;
    // EINTR means a signal arrived before any data moved, so the call is simply repeated.
    if (errno != EINTR) return 0;
  }
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(FHandle, Buffer, static_cast<std::size_t>(Count));
    if (n >= 0) return n;
    if (errno != EINTR) return 0;
  }
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  if (result < 0) throw EStreamError(u"Cannot move in the stream: " + SystemReason(errno));
  return result;
}

void THandleStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(u"Invalid stream size (" + runtime::IntToStr(NewSize) + u")");
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) {
    throw EStreamError(u"Cannot change the stream's size: " + SystemReason(errno));
  }
  // ftruncate leaves the position where it was.
  Seek(NewSize, soBeginning);
}

TFileStream::TFileStream(const String& AFileName, unsigned Mode, unsigned Rights)
    : THandleStream(-1), FFileName(AFileName) {
  const bool creating = (Mode & fmCreate) == fmCreate;
  auto fail = [&](int error) -> void {
    const String text = u"Cannot " + String(creating ? u"create" : u"open") + u" file \"" + AFileName + u"\". " +
                        SystemReason(error);
    if (creating) throw EFCreateError(text);
    throw EFOpenError(text);
  };
  const std::string path = runtime::ToUtf8(AFileName);
  if (path.empty()) fail(ENOENT);
  // Rights matters only when the file is created, and the process umask still trims it. O_CLOEXEC
  // closes the descriptor in programs started through exec.
  FHandle = ::open(path.c_str(), OpenFlags(Mode) | O_CLOEXEC, static_cast<mode_t>(Rights));
  if (FHandle < 0) fail(errno);
  struct stat info {};
  // The system lets a folder be opened for reading, so that case shows up only here. The
  // descriptor must be closed by hand, since a constructor that throws never reaches its own
  // destructor.
  if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    fail(EISDIR);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}
