#pragma once
// Which program owns a user-data ("profile") folder, and its deletion once
// its browser has ended.
//
// A back end claims its folder before the engine starts a browser in it: an
// advisory lock on a file inside, held by this process. Other processes that
// find the lock held take a folder of their own, and never delete one that is
// claimed. A folder whose claim is free belongs to a program that is gone
// (ended, or killed); whatever it left may be cleared.
//
// The engine holds a second lock in the folder while its browser's processes
// live (kUserDataFolderBrowserLock); the folder is deleted only once that one
// is free too, since a browser still shutting down writes into it again.

#include <memory>
#include <string>

#include "runtime/text/ustring.h"

// The file in a profile folder whose lock is the claim.
inline constexpr char kProfileClaimFile[] = "HostProgram.lock";

class TProfileFolderClaim {
 public:
  // Claims `folder`, made private first (runtime::OpenPrivateFolder).
  // Back ends of this process that claim the same folder share one claim.
  // Null when refused (`error` says why) or when another process holds it
  // (`inUse` set, no error).
  static std::shared_ptr<TProfileFolderClaim> Take(const String& folder, std::string* error, bool* inUse);
  ~TProfileFolderClaim();

  TProfileFolderClaim(const TProfileFolderClaim&) = delete;
  TProfileFolderClaim& operator=(const TProfileFolderClaim&) = delete;

  const String& Folder() const { return FFolder; }
  // The folder held something when it was claimed: a profile of a program
  // that is gone.
  bool WasLeftBehind() const { return FLeftBehind; }
  // Deletes everything in the folder but the claim itself.
  void ClearContents() const;

 private:
  TProfileFolderClaim(const String& folder, int lockFd, bool leftBehind)
      : FFolder(folder), FLockFd(lockFd), FLeftBehind(leftBehind) {}

  String FFolder;
  int FLockFd;
  bool FLeftBehind;
};

// Whether a browser still runs in `folder` (the engine's lock is held).
bool BrowserRunsInFolder(const String& folder);

// Deletes the claimed folder, then `parent` when that is left empty, once no
// browser runs in it: later, when the browser has ended, and at the latest
// as the process ends (waiting a few seconds for it there). What cannot be
// deleted then is cleared by the next program that claims the folder.
void DeleteProfileFolderLater(std::shared_ptr<TProfileFolderClaim> claim, const String& parent);
// Sets up the deletions at the program's end. Called before the engine is
// loaded, so that they come after the engine has ended the browsers it still
// runs then (what is set up later is torn down earlier).
void PrepareProfileFolderDeletions();
