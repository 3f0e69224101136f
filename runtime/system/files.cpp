/*
 * Implements the platform's folder and module-name calls, and the path helpers beside them, on
 * POSIX calls. The creating and deleting functions report failure through their result and leave a
 * Win32 code in the thread's last error, mostly translated from errno. Existence tests follow
 * links, while the deleting functions start with lstat so that a link is removed rather than its
 * target. DeleteFolderTree hands the work to a TreeDeleter, which carries on after an error and
 * reports the first one.
 */
#include "runtime/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/system/library.h"
#include "runtime/system/private_folder.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies `text` into a caller's buffer as the platform's string getters do:
// the length copied, or the size needed (terminator included) when it does
// not fit.
DWORD CopyOut(const String& text, LPWSTR buffer, DWORD bufferLength) {
  // The terminator needs a place too: a text of 5 characters needs a buffer of 6, and with 5
  // nothing is written and 6 is returned.
  if (!buffer || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::string ReadProgramPath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold a shortened path. Only a length below the size is accepted; otherwise the buffer
    // doubles, from 256 to 512 and so on.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The platform reports a missing parent differently from a missing object.
DWORD MissingError(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // Without a slash the parent is the current folder, and with the only slash in front it is the
  // root, so no parent needs checking. For "/a/b" the answer depends on whether "/a" is a folder.
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  return IsFolder(path.substr(0, slash)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// ---------------------------------------------------------------------------
// Tree deletion, relative to open folder descriptors so that no path is
// resolved twice and no symbolic link is ever followed.

class TreeDeleter {
 public:
  bool Succeeded() const { return error_ == 0; }
  int Error() const { return error_; }

  // Opens the folder `name` in `parent` (not following a link) for deletion
  // of its entries; -1 on failure.
  int OpenFolder(int parent, const char* name) {
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the entry has become a link or a file since
    // the caller looked at it.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name, kFlags);
    if (fd < 0 && errno == EACCES) {
      // Not even readable: give the owner access through a descriptor that
      // can only be this folder, then try again.
      const int pathFd = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (pathFd >= 0) {
        struct stat info;
        if (fstat(pathFd, &info) == 0) {
          // fchmod rejects an O_PATH descriptor, so the mode is changed through its entry in
          // /proc, which leads to the very folder that was opened.
          const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
          chmod(self.c_str(), (info.st_mode & 07777) | S_IRWXU);
        }
        close(pathFd);
        fd = openat(parent, name, kFlags);
      }
    }
    if (fd < 0) {
      Record(errno);
      return -1;
    }
    struct stat info;
    // Being able to read the folder is not enough: removing entries also takes write and search
    // permission. Mode 0555 becomes 0755 here. A failed fchmod is not recorded, as the removals
    // that follow report their own errors.
    if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
      fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    }
    return fd;
  }

  // Deletes everything in the open folder `folder`.
  void DeleteContents(int folder) {
    // The names are gathered before anything is deleted, because changing a folder while readdir
    // walks it may affect which entries are returned.
    for (const std::string& name : ListEntries(folder)) {
      struct stat info;
      if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that has vanished meanwhile is already in the wanted state, so it is no error;
        // Remove treats ENOENT the same way.
        if (errno != ENOENT) Record(errno);
        continue;
      }
      if (S_ISDIR(info.st_mode)) {
        const int child = OpenFolder(folder, name.c_str());
        if (child < 0) continue;
        // Each level of nesting keeps one descriptor open until its contents are done. The child
        // must be emptied before Remove can take it away from the parent.
        DeleteContents(child);
        close(child);
        Remove(folder, name.c_str(), AT_REMOVEDIR);
      } else {
        Remove(folder, name.c_str(), 0);
      }
    }
  }

  void Remove(int folder, const char* name, int flags) {
    if (unlinkat(folder, name, flags) != 0 && errno != ENOENT) Record(errno);
  }

 private:
  std::vector<std::string> ListEntries(int folder) {
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir. The duplicate takes that role, so
    // the caller's folder stays open for the unlinkat calls.
    const int fd = dup(folder);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
      Record(errno);
      if (fd >= 0) close(fd);
      return names;
    }
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(dir);
    return names;
  }

  void Record(int error) {
    // Keeps the first error, since later ones are often its consequence: an entry that cannot be
    // deleted also makes its parent fail as not empty.
    if (error_ == 0) error_ = error;
  }

  int error_ = 0;
};

}  // namespace

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  return CopyOut(runtime::GetTempPath(), buffer, bufferLength);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  String path;
  if (!module) {
    path = runtime::ProgramFileName();
  } else if (!runtime::ModuleFileName(module, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The check for size 0 above keeps size - 1 from wrapping around. With a path of 10 characters
  // and size 5, 4 characters and a terminator are written and 5 is returned.
  const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
  path.copy(buffer, copied);
  buffer[copied] = 0;
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // Resets the error on success, which CreateDirectoryW and RemoveDirectoryW do not do.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(copied);
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  const std::string target = runtime::ToUtf8(runtime::FromWStr(path));
  if (target.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(target.c_str(), 0777) == 0) return TRUE;
  // For mkdir, ENOENT means that a parent is missing, whereas the general table would give
  // ERROR_FILE_NOT_FOUND.
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : runtime::Win32ErrorFromErrno(errno));
  return FALSE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string target = runtime::ToUtf8(runtime::FromWStr(path));
  // A trailing '/' would make the calls below follow a link.
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat info;
  if (target.empty() || lstat(target.c_str(), &info) != 0) {
    // An empty path never reaches lstat, so errno says nothing about it and is not consulted.
    SetLastError(target.empty() || errno == ENOENT ? MissingError(target) : runtime::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  // rmdir does not accept a link, so a link to a folder is unlinked. IsFolder follows it, hence a
  // link to a file or a dangling one gives ERROR_DIRECTORY.
  if (S_ISLNK(info.st_mode)) {
    if (!IsFolder(target)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    if (unlink(target.c_str()) == 0) return TRUE;
  } else if (!S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  } else if (rmdir(target.c_str()) == 0) {
    return TRUE;
  }
  // Reached when unlink or rmdir failed. A folder with entries may be reported as EEXIST as well
  // as ENOTEMPTY; both must end as ERROR_DIR_NOT_EMPTY.
  SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : runtime::Win32ErrorFromErrno(errno));
  return FALSE;
}

namespace runtime {

namespace {

// A folder named by the environment that is the user's own: absolute, owned
// by the user and writable by nobody else (`closed`: no access for others at
// all).
bool IsOwnFolder(const char* path, bool closed) {
  struct stat info;
  if (!path || path[0] != '/' || stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Mode 0755 passes when only foreign write access matters, but fails with `closed`, which
  // demands that all group and other bits are clear, as in 0700.
  const mode_t others = closed ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
  return info.st_uid == geteuid() && (info.st_mode & others) == 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // Falls back to the user database when HOME is unset or relative; an empty result means no
  // absolute home was found.
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

String GetTempPath() {
  const char* temp = std::getenv("TMPDIR");
  if (IsOwnFolder(temp, false)) return FromUtf8(WithSlash(temp));
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (IsOwnFolder(runtimeDir, true)) return FromUtf8(WithSlash(runtimeDir));
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  std::string cache = cacheHome && cacheHome[0] == '/' ? cacheHome : "";
  if (cache.empty() && !HomeFolder().empty()) cache = WithSlash(HomeFolder()) + ".cache";
  if (!cache.empty()) {
    const String own = FromUtf8(WithSlash(cache) + "vuv-tmp");
    if (MakePrivateFolder(own, nullptr)) return IncludeTrailingPathDelimiter(own);
  }
  // No usable home: a folder of the user's own in the shared one, which is
  // refused later, when used, if someone else got there first.
  const std::string shared = temp && IsFolder(temp) ? WithSlash(temp) : "/tmp/";
  const String own = FromUtf8(shared + "vuv-" + std::to_string(geteuid()));
  MakePrivateFolder(own, nullptr);
  return IncludeTrailingPathDelimiter(own);
}

String ProgramFileName() {
  // Read once, on the first call, and kept for the life of the process.
  static const String path = FromUtf8(ReadProgramPath());
  return path;
}

String ExtractFilePath(std::u16string_view path) {
  const std::size_t slash = path.rfind(PathDelim);
  return slash == std::u16string_view::npos ? String() : String(path.substr(0, slash + 1));
}

String ExtractFileName(std::u16string_view path) {
  const std::size_t slash = path.rfind(PathDelim);
  return String(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

namespace {
// Where the extension starts, or npos.
std::size_t ExtensionStart(std::u16string_view path) {
  // Searching for both marks at once stops a dot in a folder name from counting: "/a.b/c" has no
  // extension, while "/a/x.tar.gz" has ".gz".
  const std::size_t mark = path.find_last_of(u"./");
  return mark != std::u16string_view::npos && path[mark] == u'.' ? mark : std::u16string_view::npos;
}
}  // namespace

String ExtractFileExt(std::u16string_view path) {
  const std::size_t dot = ExtensionStart(path);
  return dot == std::u16string_view::npos ? String() : String(path.substr(dot));
}

String ChangeFileExt(std::u16string_view path, std::u16string_view extension) {
  // With no extension the start is npos, so the whole path is kept and the new extension is simply
  // appended.
  String result(path.substr(0, ExtensionStart(path)));
  result += extension;
  return result;
}

String IncludeTrailingPathDelimiter(std::u16string_view path) {
  String result(path);
  if (result.empty() || result.back() != PathDelim) result += PathDelim;
  return result;
}

String ExcludeTrailingPathDelimiter(std::u16string_view path) {
  String result(path);
  if (!result.empty() && result.back() == PathDelim) result.pop_back();
  return result;
}

bool DirectoryExists(const String& path) { return IsFolder(ToUtf8(path)); }

bool FileExists(const String& path) {
  struct stat info;
  const std::string target = ToUtf8(path);
  return !target.empty() && stat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ForceDirectories(const String& path, mode_t mode) {
  std::string target = ToUtf8(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Create each missing folder from the top down.
  for (std::size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
    // The search starts at index 1 to skip a leading slash. "/a/b" yields "/a" and then, when no
    // slash is left, the whole path.
    const std::string folder = target.substr(0, slash);
    // Another process may create the folder between the test and mkdir, so EEXIST counts as
    // success if a folder is there now.
    if (!IsFolder(folder) && mkdir(folder.c_str(), mode) != 0 && !(errno == EEXIST && IsFolder(folder))) {
      SetLastErrorFromErrno();
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool DeleteFolderTree(const String& path) {
  std::string target = ToUtf8(path);
  // A trailing '/' would make lstat follow a link given as the folder.
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // The root is refused outright. Trimming stops at one character, so "//" also arrives here as
  // "/".
  if (target.empty() || target == "/") {
    SetLastError(target.empty() ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    if (unlink(target.c_str()) == 0) return true;
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }

  TreeDeleter deleter;
  const int root = deleter.OpenFolder(AT_FDCWD, target.c_str());
  if (root >= 0) {
    deleter.DeleteContents(root);
    close(root);
    // Tried even after errors inside, when it may fail as well; the deleter still reports the
    // earlier error.
    deleter.Remove(AT_FDCWD, target.c_str(), AT_REMOVEDIR);
  }
  if (deleter.Succeeded()) return true;
  SetLastError(Win32ErrorFromErrno(deleter.Error()));
  return false;
}

}  // namespace runtime
