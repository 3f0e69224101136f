#include "engine/loader/served_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace engine::loader {

namespace {

// The parts of a path, or nothing when one of them steps out or sideways.
std::optional<std::vector<std::string>> PartsOf(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == ".." || part == "." || part.find('\0') != std::string_view::npos) return std::nullopt;
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::unique_ptr<ServedFolder> ServedFolder::Open(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return nullptr;
  const int fd = ::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string root(resolved);
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  return std::unique_ptr<ServedFolder>(new ServedFolder(fd, std::move(root)));
}

ServedFolder::~ServedFolder() { ::close(fd_); }

int ServedFolder::OpenBeneath(const std::string& relative) const {
  // Non-blocking, so a named pipe in the folder cannot stall the open; reads
  // of regular files are unaffected.
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, fd_, relative.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  // Without openat2: the resolved path must still lie within the folder.
  const std::string full = path_ + "/" + relative;
  char resolved[PATH_MAX];
  if (!::realpath(full.c_str(), resolved)) return -1;
  const std::string target(resolved);
  if (target != path_ && target.compare(0, path_.size() + 1, path_ + "/") != 0) {
    errno = EXDEV;
    return -1;
  }
  return ::open(resolved, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

ServedFolder::Entry ServedFolder::Find(std::string_view relative) const {
  const auto parts = PartsOf(relative);
  if (!parts) return {Found::Refused};
  std::string joined = ".";
  for (const std::string& part : *parts) joined += "/" + part;
  const int fd = OpenBeneath(joined);
  if (fd < 0) {
    // EXDEV: a link out of the folder; ELOOP: a magic link or a loop.
    return {errno == EXDEV || errno == ELOOP || errno == EACCES ? Found::Refused : Found::Missing};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return {Found::Missing};
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return {Found::Folder};
  }
  // Devices, pipes and sockets are no files to serve.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return {Found::Refused};
  }
  return {Found::File, fd, static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace engine::loader
