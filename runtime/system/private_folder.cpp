/*
 * Opens a folder by walking its path one component at a time, each relative to the descriptor of
 * the one before, and checks owner and mode on the opened descriptor before going further. Missing
 * components are created on the way, and the first one that fails a check ends the walk with an
 * explanation. The other half handles flock locks on files: one function takes a lock and returns
 * the descriptor that holds it, the other only asks whether a lock is held.
 */
#include "runtime/system/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace runtime {

namespace {

// Drops empty parts and ".", so "/a//b/./c/" gives a, b, c, while ".." stays as an ordinary
// component. Both "" and "/" give an empty list, which the caller refuses.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

int OpenPrivateFolder(const String& path, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  const std::string target = ToUtf8(path);
  const std::vector<std::string> parts = Components(target);
  if (parts.empty()) {
    *error = "no private folder given (" + Quoted(target) + ")";
    return -1;
  }
  const auto refuse = [&](const std::string& where, const std::string& why) {
    *error = "the folder " + Quoted(target) + " is refused: " + Quoted(where) + " " + why;
    return -1;
  };
  // The effective user is the one that new folders will belong to, so ownership is compared with
  // it.
  const uid_t user = geteuid();
  const bool absolute = target.front() == '/';
  int folder = open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return refuse(absolute ? "/" : ".", std::string("cannot be opened: ") + std::strerror(errno));
  // Serves only the error text: the relative path "a/b" is reported as "./a/b".
  std::string walked = absolute ? "" : ".";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    const bool last = i + 1 == parts.size();
    walked += "/" + name;
    bool created = false;
    bool followLink = false;
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // If another process creates the name after the fstatat above, mkdirat fails with EEXIST and
      // the folder is refused.
      if (errno != ENOENT || mkdirat(folder, name.c_str(), 0700) != 0) {
        // Saved first because close may overwrite errno.
        const int failure = errno;
        close(folder);
        return refuse(walked, std::string("cannot be made: ") + std::strerror(failure));
      }
      created = true;
    } else if (S_ISLNK(info.st_mode)) {
      // Links above the folder are how systems lay out their disks; one that
      // anyone else planted could point anywhere.
      if (last || (info.st_uid != user && info.st_uid != 0)) {
        close(folder);
        return refuse(walked, last ? "is a symbolic link" : "is a symbolic link of another user");
      }
      followLink = true;
    }
    // A name that was no link a moment ago is opened with O_NOFOLLOW, so one swapped for a link
    // since then fails to open instead of being followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int next = openat(folder, name.c_str(), flags);
    const int openError = errno;
    // The parent is no longer needed once the child is open or has failed. From here on just one
    // descriptor is held, and each refusal below has to close it.
    close(folder);
    if (next < 0) {
      return refuse(walked, openError == ELOOP     ? "is a symbolic link"
                            : openError == ENOTDIR ? "is not a folder"
                                                   : std::string("cannot be opened: ") + std::strerror(openError));
    }
    folder = next;
    if (created) fchmod(folder, 0700);  // mkdir honours the umask
    // Examines the folder that was actually opened, replacing the earlier result by name; after a
    // followed link this is the link's target.
    if (fstat(folder, &info) != 0) {
      const int failure = errno;
      close(folder);
      return refuse(walked, std::string("cannot be examined: ") + std::strerror(failure));
    }
    const bool writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (last) {
      if (info.st_uid != user) {
        close(folder);
        return refuse(walked, "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
      }
      if (writableByOthers) {
        close(folder);
        return refuse(walked, "is writable by other users");
      }
      // Keeps only the owner's bits, so 0755 becomes 0700.
      if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) fchmod(folder, info.st_mode & S_IRWXU);
    } else {
      if (info.st_uid != user && info.st_uid != 0) {
        close(folder);
        return refuse(walked, "belongs to another user (uid " + std::to_string(info.st_uid) + ")");
      }
      // Others may add entries to a sticky folder but not replace ours.
      if (writableByOthers && (info.st_mode & S_ISVTX) == 0) {
        close(folder);
        return refuse(walked, "is writable by other users");
      }
    }
  }
  return folder;
}

bool MakePrivateFolder(const String& path, std::string* error) {
  const int folder = OpenPrivateFolder(path, error);
  if (folder < 0) return false;
  close(folder);
  return true;
}

int TryLockFile(int folder, const char* name) {
  // O_NONBLOCK keeps the open from waiting on a special file, which the S_ISREG test then turns
  // away.
  const int file = openat(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) return -1;
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    // Differs from EWOULDBLOCK, so a caller does not take an unusable file for one locked by
    // somebody else.
    errno = EINVAL;
    return -1;
  }
  // flock ties the lock to this opening of the file, so a second call in the same process is
  // refused too. The caller must keep the returned descriptor open for as long as it needs the
  // lock.
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    close(file);
    errno = failure;
    return -1;
  }
  return file;
}

bool IsFileLocked(const String& folder, const char* name) {
  const int dir = open(ToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  const int file = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  close(dir);
  if (file < 0) return false;
  struct stat info {};
  const bool known = fstat(file, &info) == 0;
  // The system's table of locks answers without taking one, which could make
  // the holder's own attempt fail at that moment.
  if (std::ifstream locks("/proc/locks"); known && locks) {
    close(file);
    char id[64];
    // Builds the table's own notation, hexadecimal device numbers and a decimal inode: major 8,
    // minor 1, inode 1234 gives "08:01:1234".
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream fields(line);
      std::string number, kind, mode, access, pid, device;
      fields >> number >> kind >> mode >> access >> pid >> device;
      // Waiting entries carry "->" in the second column, which shifts their remaining fields by
      // one.
      if (kind == "->") continue;  // a waiter, not a holder
      if (kind == "FLOCK" && device == id) return true;
    }
    return false;
  }
  // A shared request meets EWOULDBLOCK while an exclusive lock is held; other errors count as not
  // locked.
  const bool locked = flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(file);  // drops a shared lock taken just now
  return locked;
}

}  // namespace runtime
