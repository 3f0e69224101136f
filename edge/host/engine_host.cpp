/*
 * Holds the process-wide state of the engine's loader library and brings it up and down.
 * LoadEngineLoader creates the folder list, sets up the profile deletions, loads the library,
 * resolves two entry points and asks for the engine's version. When the library cannot be loaded,
 * LoaderLoaded stays false and the entry points stay null. UnloadEngineLoader returns all of this
 * to the empty state.
 */
#include "edge/host/engine_host.h"

#include <cstdlib>

#include "browser/control/custom_web_browser.h"
#include "edge/host/profile_claims.h"
#include "edge/win_web_browser_service.h"
#include "runtime/com/task_memory.h"
#include "vcl/pack/vuv_utils.h"

namespace engine_host {

namespace {

String FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? runtime::FromUtf8(value) : String();
}

}  // namespace

// The presets are read once, as the program's globals are initialized, so a later change to the
// environment has no effect on them.
String LoaderFolder = FromEnvironment("VUV_WEBVIEW2_LOADER_FOLDER");
String BrowserExecutableFolder = FromEnvironment("VUV_WEBVIEW2_BROWSER_FOLDER");
// Exactly "1" switches this on; "true" or an unset variable leaves it false.
bool SilentInitErrors = FromEnvironment("VUV_WEBVIEW2_SILENT_INIT_ERRORS") == u"1";

bool LoaderLoaded = false;
HMODULE LoaderModule = 0;
CreateCoreWebView2EnvironmentWithOptionsFunc CreateEnvironmentWithOptions = nullptr;
GetAvailableCoreWebView2BrowserVersionStringFunc GetAvailableBrowserVersion = nullptr;
String AvailableBrowserVersion;
std::unique_ptr<TVuvWinWebBrowserCachedFolders> CachedFolders;

}  // namespace engine_host

using namespace engine_host;

void LoadEngineLoader() {
  // The control's designer caption depends on whether the loader is there.
  TVuvCustomWebBrowser::EngineLoaderLoaded = [] { return engine_host::LoaderLoaded; };
  if (!CachedFolders) CachedFolders = std::make_unique<TVuvWinWebBrowserCachedFolders>();
  PrepareProfileFolderDeletions();
  // A repeated call ends here once the library is in, while a call after a failed load tries
  // again.
  if (LoaderLoaded) return;
  // An empty folder leaves the name bare: the standard search order applies.
  const String path = TVuvUtils::AddTrailingBackslash(LoaderFolder) + runtime::FromUtf8(kLoaderLibraryName);
  LoaderModule = LoadLibraryW(path.c_str());
  if (!LoaderModule) return;  // reported when a back end initializes
  LoaderLoaded = true;
  CreateEnvironmentWithOptions = reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunc>(
      GetProcAddress(LoaderModule, kCreateCoreWebView2EnvironmentWithOptionsExport));
  GetAvailableBrowserVersion = reinterpret_cast<GetAvailableCoreWebView2BrowserVersionStringFunc>(
      GetProcAddress(LoaderModule, kGetAvailableCoreWebView2BrowserVersionStringExport));
  // GetProcAddress gives null for an export the library lacks; the version then stays empty.
  if (GetAvailableBrowserVersion) {
    LPWSTR version = nullptr;
    GetAvailableBrowserVersion(nullptr, &version);
    AvailableBrowserVersion = version ? String(version) : String();
    // The callee allocated the text and this side must free it, which is possible because
    // AvailableBrowserVersion already holds a copy.
    if (version) CoTaskMemFree(version);
  }
}

void UnloadEngineLoader() {
  CachedFolders.reset();
  if (LoaderLoaded) {
    FreeLibrary(LoaderModule);
    LoaderModule = 0;
    LoaderLoaded = false;
  }
  // Both pointers lead into the library just freed, so they must not outlive it.
  CreateEnvironmentWithOptions = nullptr;
  GetAvailableBrowserVersion = nullptr;
  AvailableBrowserVersion.clear();
  // After this a new LoadEngineLoader looks for the bare library name unless LoaderFolder is set
  // again.
  LoaderFolder.clear();
  BrowserExecutableFolder.clear();
  WinWebBrowserService.Reset();
}
