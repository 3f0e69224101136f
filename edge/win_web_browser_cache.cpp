// The back end's user-data folder: its name, its claim against other
// programs, its deletion, and the claims live back ends hold on it.

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "browser/control/custom_web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/host/profile_claims.h"
#include "edge/win_web_browser.h"
#include "runtime/com/task_memory.h"
#include "runtime/system/files.h"
#include "runtime/system/sleep.h"
#include "vcl/pack/vuv_utils.h"

using namespace engine_host;

namespace {

// Deleting is retried this often, a millisecond apart, while the engine's
// processes still hold files; what remains after that stays on disk.
constexpr int kDeleteAttempts = 50;
// Programs running at once with one default folder get one each.
constexpr int kMaxCacheFolders = 64;

String ParentOf(const String& folder) { return runtime::ExtractFilePath(runtime::ExcludeTrailingPathDelimiter(folder)); }

}  // namespace

void TVuvWinWebBrowser::UpdateFullCacheFolderName() {
  const String base = TVuvUtils::AddTrailingBackslash(FCacheFolder);
  FFullCacheFolderName = base + (FCacheFolderName.empty() ? ProgramBaseName() : FCacheFolderName);
}

bool TVuvWinWebBrowser::ClaimedByAnother(const String& folder) const {
  if (!CachedFolders) return false;
  for (auto it = CachedFolders->rbegin(); it != CachedFolders->rend(); ++it) {
    if ((*it)->Instance() != this && (*it)->Folder() == folder) return true;
  }
  return false;
}

void TVuvWinWebBrowser::DeleteCacheFolder() {
  if (FWebControl && FWebControl->IsDesigning()) return;
  if (ClaimedByAnother(FFullCacheFolderName)) return;  // in use by another
  // Another program's profile, or a folder anyone else could reach into, is
  // not this one's to delete: it is claimed for the deletion.
  std::shared_ptr<TProfileFolderClaim> claim;
  if (FCacheClaim && FCacheClaim->Folder() == FFullCacheFolderName) {
    claim = FCacheClaim;
  } else if (struct stat info {}; lstat(runtime::ToUtf8(FFullCacheFolderName).c_str(), &info) == 0) {
    std::string refusal;
    bool inUse = false;
    claim = TProfileFolderClaim::Take(FFullCacheFolderName, &refusal, &inUse);
    if (!claim) return;
  }
  for (int attempt = 1; runtime::DirectoryExists(FFullCacheFolderName) && attempt <= kDeleteAttempts; ++attempt) {
    runtime::DeleteFolderTree(FFullCacheFolderName);
    if (!runtime::DirectoryExists(FFullCacheFolderName)) break;
    Sleep(1);
  }
  // Only an empty parent goes.
  RemoveDirectoryW(FCacheFolder.c_str());
}

void TVuvWinWebBrowser::DeleteCacheFolderAtTeardown() {
  // A browser still shutting down writes into its folder again: while it
  // runs, the folder goes once it has ended (at the latest as the program
  // ends).
  if (FCacheClaim && FCacheClaim->Folder() == FFullCacheFolderName && BrowserRunsInFolder(FFullCacheFolderName)) {
    if (!(FWebControl && FWebControl->IsDesigning()) && !ClaimedByAnother(FFullCacheFolderName)) {
      DeleteProfileFolderLater(std::move(FCacheClaim), FCacheFolder);
    }
    FCacheClaim.reset();
    return;
  }
  DeleteCacheFolder();
  FCacheClaim.reset();
}

void TVuvWinWebBrowser::ReleaseCacheClaim() {
  if (!FCacheClaim) return;
  const String folder = FCacheClaim->Folder();
  if (FAutoClearCache && !FCacheClaimInDesigner && !ClaimedByAnother(folder)) {
    DeleteProfileFolderLater(std::move(FCacheClaim), ParentOf(folder));
  }
  FCacheClaim.reset();
}

void TVuvWinWebBrowser::DeleteLeftBehindCacheFolders(const String& asked, int claimed) {
  for (int number = claimed + 1; number <= kMaxCacheFolders; ++number) {
    const String folder = TVuvUtils::AddTrailingBackslash(FCacheFolder) + asked + u"." + runtime::IntToStr(number);
    struct stat info {};
    if (lstat(runtime::ToUtf8(folder).c_str(), &info) != 0 || ClaimedByAnother(folder)) continue;
    std::string refusal;
    bool inUse = false;
    if (auto leftBehind = TProfileFolderClaim::Take(folder, &refusal, &inUse)) runtime::DeleteFolderTree(folder);
  }
}

bool TVuvWinWebBrowser::ClaimCacheFolder(std::string* error) {
  if (FCacheClaim && FCacheClaim->Folder() == FFullCacheFolderName) return true;
  ReleaseCacheClaim();
  const String asked = FCacheFolderNameAsked.empty() ? ProgramBaseName() : FCacheFolderNameAsked;
  for (int number = 1; number <= kMaxCacheFolders; ++number) {
    const String name = number == 1 ? asked : asked + u"." + runtime::IntToStr(number);
    const String folder = TVuvUtils::AddTrailingBackslash(FCacheFolder) + name;
    bool inUse = false;
    std::shared_ptr<TProfileFolderClaim> claim = TProfileFolderClaim::Take(folder, error, &inUse);
    if (inUse) continue;
    if (!claim) return false;
    const bool designing = FWebControl && FWebControl->IsDesigning();
    if (claim->WasLeftBehind() && FAutoClearCache && !designing && !ClaimedByAnother(folder)) {
      claim->ClearContents();
    }
    if (number > 1 || FCacheFolderName != FCacheFolderNameAsked) {
      FCacheFolderName = number == 1 ? FCacheFolderNameAsked : name;
      UpdateFullCacheFolderName();
    }
    FCacheClaim = std::move(claim);
    FCacheClaimInDesigner = designing;
    if (FAutoClearCache && !designing) DeleteLeftBehindCacheFolders(asked, number);
    return true;
  }
  *error = "every user data folder \"" + runtime::ToUtf8(FCacheFolder) + runtime::ToUtf8(asked) +
           "[.N]\" is in use by another program";
  return false;
}

void TVuvWinWebBrowser::ClearRunningBrowserData() {
  if (FWebControl && FWebControl->IsDesigning()) return;
  if (ClaimedByAnother(FFullCacheFolderName)) return;
  auto view = FWebBrowserWebView2.As<ICoreWebView2_2>();
  if (!view) return;
  view->CallDevToolsProtocolMethod(u"Network.clearBrowserCache", u"{}", nullptr);
  view->CallDevToolsProtocolMethod(u"Network.clearBrowserCookies", u"{}", nullptr);
  // Storage is kept per origin; the page's own is the one it can reach.
  LPWSTR source = nullptr;
  if (FAILED(FWebBrowserWebView2->get_Source(&source)) || !source) return;
  const std::string address = runtime::ToUtf8(source);
  CoTaskMemFree(source);
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return;
  const std::string origin = address.substr(0, address.find('/', scheme + 3));
  // The browser's addresses are escaped already; anything that would need
  // escaping in JSON is no origin.
  if (std::any_of(origin.begin(), origin.end(), [](unsigned char c) { return c < 0x21 || c == '"' || c == '\\'; })) {
    return;
  }
  const std::string params = "{\"origin\":\"" + origin + "\",\"storageTypes\":\"all\"}";
  view->CallDevToolsProtocolMethod(u"Storage.clearDataForOrigin", runtime::FromUtf8(params).c_str(), nullptr);
}

void TVuvWinWebBrowser::ClearCache() {
  // A browser whose profile is pulled away under it fails: while one runs
  // in the folder, it clears its data itself and the folder stays.
  if (BrowserRunsInFolder(FFullCacheFolderName)) {
    ClearRunningBrowserData();
  } else {
    DeleteCacheFolder();
  }
  if (CachedFolders) {
    CachedFolders->push_back(std::make_unique<TVuvWinWebBrowserCachedFolderItem>(FFullCacheFolderName, this));
  }
}
