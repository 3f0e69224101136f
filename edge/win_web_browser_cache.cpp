// The back end's user-data folder: its name, its deletion, and the claims
// live back ends hold on it.

#include "browser/control/custom_web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/win_web_browser.h"
#include "runtime/system/files.h"
#include "runtime/system/sleep.h"
#include "vcl/pack/vuv_utils.h"

using namespace engine_host;

namespace {

// Deleting is retried this often, a millisecond apart, while the engine's
// processes still hold files; what remains after that stays on disk.
constexpr int kDeleteAttempts = 50;

}  // namespace

void TVuvWinWebBrowser::UpdateFullCacheFolderName() {
  const String base = TVuvUtils::AddTrailingBackslash(FCacheFolder);
  FFullCacheFolderName = base + (FCacheFolderName.empty() ? ProgramBaseName() : FCacheFolderName);
}

void TVuvWinWebBrowser::DeleteCacheFolder() {
  if (FWebControl && FWebControl->IsDesigning()) return;
  if (CachedFolders) {
    for (auto it = CachedFolders->rbegin(); it != CachedFolders->rend(); ++it) {
      if ((*it)->Instance() != this && (*it)->Folder() == FFullCacheFolderName) return;  // in use by another
    }
  }
  for (int attempt = 1; runtime::DirectoryExists(FFullCacheFolderName) && attempt <= kDeleteAttempts; ++attempt) {
    runtime::DeleteFolderTree(FFullCacheFolderName);
    if (!runtime::DirectoryExists(FFullCacheFolderName)) break;
    Sleep(1);
  }
  // Only an empty parent goes.
  RemoveDirectoryW(FCacheFolder.c_str());
}

void TVuvWinWebBrowser::ClearCache() {
  DeleteCacheFolder();
  if (CachedFolders) {
    CachedFolders->push_back(std::make_unique<TVuvWinWebBrowserCachedFolderItem>(FFullCacheFolderName, this));
  }
}
