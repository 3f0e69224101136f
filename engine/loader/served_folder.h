#pragma once
// A folder whose files are served to pages: paths within it are opened so
// that nothing outside it can be reached, whatever the path says. A path
// with ".." or "." parts is refused; symbolic links are followed only while
// they stay within the folder (the kernel's RESOLVE_BENEATH; where the
// kernel lacks it, the resolved path must lie under the folder's).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::loader {

class ServedFolder {
 public:
  // Null when `path` is no folder that can be opened.
  static std::unique_ptr<ServedFolder> Open(const std::string& path);
  ~ServedFolder();
  ServedFolder(const ServedFolder&) = delete;
  ServedFolder& operator=(const ServedFolder&) = delete;

  enum class Found { File, Folder, Missing, Refused };
  struct Entry {
    Found found = Found::Missing;
    int fd = -1;  // an open regular file; the caller owns it
    std::uint64_t size = 0;
  };
  // `relative`: the decoded path below the folder, "/"-separated; empty for
  // the folder itself. A folder is reported as such and not opened.
  Entry Find(std::string_view relative) const;

  const std::string& path() const { return path_; }

 private:
  ServedFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int OpenBeneath(const std::string& relative) const;

  int fd_;
  std::string path_;  // resolved, without a trailing slash
};

}  // namespace engine::loader
