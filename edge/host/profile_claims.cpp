/*
 * Claims profile folders through a file lock and deletes them once their browsers have ended. Take
 * opens and locks a folder and enters the claim in a map of weak pointers, through which later
 * callers in this process share it. DeleteProfileFolderLater hands the claim to the janitor, which
 * keeps it, and so the lock, until the folder is deleted or the process ends. Neither the map nor
 * the pending list is guarded by a mutex, so calls must not run concurrently.
 */
#include "edge/host/profile_claims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "engine/public/user_data_folder.h"
#include "runtime/system/files.h"
#include "runtime/system/private_folder.h"

namespace {

// How long the process's end waits for browsers still shutting down.
constexpr auto kWaitAtExit = std::chrono::seconds(5);
// Deleting is retried this often, a millisecond apart, while files come back.
constexpr int kDeleteAttempts = 50;

// Outlives every claim, the pending deletions' included.
std::map<String, std::weak_ptr<TProfileFolderClaim>>& Claims() {
  // Allocated and not freed: an ordinary static could be destroyed before the janitor, whose
  // claims still look up their entries here.
  static auto* claims = new std::map<String, std::weak_ptr<TProfileFolderClaim>>;
  return *claims;
}

std::vector<std::string> EntriesOf(int folder) {
  std::vector<std::string> names;
  // closedir closes the descriptor it reads, so a duplicate is used and the caller's stays open.
  // Both share one read position: a second listing needs a freshly opened folder.
  const int fd = dup(folder);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Leaving out the claim file makes a folder that holds nothing else count as empty, and keeps
    // ClearContents from removing it.
    if (name != "." && name != ".." && name != kProfileClaimFile) names.push_back(name);
  }
  closedir(dir);
  return names;
}

void DeleteFolderNow(const String& folder, const String& parent) {
  // If the folder keeps coming back, this makes 50 deletions with a millisecond's sleep after
  // each, then gives up.
  for (int attempt = 1; runtime::DirectoryExists(folder) && attempt <= kDeleteAttempts; ++attempt) {
    runtime::DeleteFolderTree(folder);
    if (!runtime::DirectoryExists(folder)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RemoveDirectoryW(parent.c_str());  // only when empty
}

struct PendingDeletion {
  std::shared_ptr<TProfileFolderClaim> claim;
  String parent;
};

// Folders waiting for their browser to end; the last wait comes with the
// process's end, after the threads' message queues have let go of the
// engine objects that keep browsers running.
class ProfileJanitor {
 public:
  static ProfileJanitor& Instance() {
    static ProfileJanitor janitor;
    return janitor;
  }
  // One deadline covers all folders: if the first uses up the five seconds, the others are checked
  // without waiting.
  ~ProfileJanitor() { Sweep(std::chrono::steady_clock::now() + kWaitAtExit); }

  void Add(PendingDeletion deletion) {
    // With the present moment as deadline the sweep does not wait. The new deletion is added after
    // it, so it is first looked at by the next Add or at the process's end.
    Sweep(std::chrono::steady_clock::now());
    pending_.push_back(std::move(deletion));
  }

 private:
  void Sweep(std::chrono::steady_clock::time_point deadline) {
    std::vector<PendingDeletion> waiting;
    for (PendingDeletion& deletion : pending_) {
      const String& folder = deletion.claim->Folder();
      while (BrowserRunsInFolder(folder) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Asked again because the loop also ends when the deadline passes with the browser still
      // running.
      if (BrowserRunsInFolder(folder)) {
        waiting.push_back(std::move(deletion));
      } else {
        // The claim stays in pending_ until the assignment below, so its lock and the string
        // behind `folder` last through the deletion.
        DeleteFolderNow(folder, deletion.parent);
      }
    }
    pending_ = std::move(waiting);
  }

  std::vector<PendingDeletion> pending_;
};

}  // namespace

std::shared_ptr<TProfileFolderClaim> TProfileFolderClaim::Take(const String& folder, std::string* error,
                                                               bool* inUse) {
  *inUse = false;
  auto& claims = Claims();
  // The lookup adds an empty entry for a new folder. If claiming then fails, the entry stays but
  // locks to null, just like an absent one.
  if (auto shared = claims[folder].lock()) return shared;
  const int dir = runtime::OpenPrivateFolder(folder, error);
  if (dir < 0) return nullptr;
  const int lock = runtime::TryLockFile(dir, kProfileClaimFile);
  // Saved at once, since the close below may overwrite errno.
  const int lockError = errno;
  // Listed only with the lock held, when no other claimant can be filling the folder.
  const bool leftBehind = lock >= 0 && !EntriesOf(dir).empty();
  close(dir);
  if (lock < 0) {
    if (lockError == EWOULDBLOCK) {
      *inUse = true;
    } else {
      *error = "cannot claim the folder \"" + runtime::ToUtf8(folder) + "\": " + std::strerror(lockError);
    }
    return nullptr;
  }
  std::shared_ptr<TProfileFolderClaim> claim(new TProfileFolderClaim(folder, lock, leftBehind));
  claims[folder] = claim;
  return claim;
}

TProfileFolderClaim::~TProfileFolderClaim() {
  auto& claims = Claims();
  const auto it = claims.find(FFolder);
  // By now this claim's own entry has expired; one that has not expired belongs to a newer claim
  // and must stay.
  if (it != claims.end() && it->second.expired()) claims.erase(it);
  close(FLockFd);
}

void TProfileFolderClaim::ClearContents() const {
  // O_NOFOLLOW makes the open fail if the folder's name has become a symbolic link, and then
  // nothing is cleared.
  const int dir = open(runtime::ToUtf8(FFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  for (const std::string& name : EntriesOf(dir)) {
    struct stat info {};
    // Without following links, a link to a directory is not taken for a directory: the link is
    // removed and its target left alone.
    if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      runtime::DeleteFolderTree(runtime::IncludeTrailingPathDelimiter(FFolder) + runtime::FromUtf8(name));
    } else {
      unlinkat(dir, name.c_str(), 0);
    }
  }
  close(dir);
}

bool BrowserRunsInFolder(const String& folder) { return runtime::IsFileLocked(folder, kUserDataFolderBrowserLock); }

// Constructing the static is all that is needed: its destructor, which does the final sweep, is
// registered at that moment.
void PrepareProfileFolderDeletions() { ProfileJanitor::Instance(); }

void DeleteProfileFolderLater(std::shared_ptr<TProfileFolderClaim> claim, const String& parent) {
  if (claim) ProfileJanitor::Instance().Add({std::move(claim), parent});
}
