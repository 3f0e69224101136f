#pragma once
// The process-wide half of the engine host: the loader library, loaded once
// when the engine host unit starts; the installed engine's version; three
// switches an embedding program may set before use; and the user-data folders
// claimed by live back ends.
//
// Everything here belongs to the user-interface thread.

#include <memory>
#include <vector>

#include "browser/control/engine_messages.h"
#include "engine/public/loader.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"

class TVuvWinWebBrowser;

// One user-data folder claimed by a back end (only compared, never used to
// reach it).
class TVuvWinWebBrowserCachedFolderItem {
 public:
  TVuvWinWebBrowserCachedFolderItem(const String& AFolder, const TVuvWinWebBrowser* AInstance)
      : FFolder(AFolder), FInstance(AInstance) {}
  const String& Folder() const { return FFolder; }
  const TVuvWinWebBrowser* Instance() const { return FInstance; }

 private:
  String FFolder;
  const TVuvWinWebBrowser* FInstance;
};

using TVuvWinWebBrowserCachedFolders = std::vector<std::unique_ptr<TVuvWinWebBrowserCachedFolderItem>>;

namespace engine_host {

// Switches an embedding program may set. LoaderFolder counts only before the
// engine host unit starts (the loader is loaded then); the others at every
// back end's Initialize. The environment variables VUV_WEBVIEW2_LOADER_FOLDER,
// VUV_WEBVIEW2_BROWSER_FOLDER and VUV_WEBVIEW2_SILENT_INIT_ERRORS (1) preset
// them for programs that cannot.
extern String LoaderFolder;
extern String BrowserExecutableFolder;
extern bool SilentInitErrors;

extern bool LoaderLoaded;
extern HMODULE LoaderModule;
extern CreateCoreWebView2EnvironmentWithOptionsFunc CreateEnvironmentWithOptions;
extern GetAvailableCoreWebView2BrowserVersionStringFunc GetAvailableBrowserVersion;
extern String AvailableBrowserVersion;
// Exists from LoadEngineLoader to UnloadEngineLoader.
extern std::unique_ptr<TVuvWinWebBrowserCachedFolders> CachedFolders;

}  // namespace engine_host

// The engine host unit's start-up and shutdown.
void LoadEngineLoader();
void UnloadEngineLoader();
