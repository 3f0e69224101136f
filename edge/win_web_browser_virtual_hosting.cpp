// Folders served under virtual host names: passed to the engine as they are,
// the access kind by its value; the engine keeps the mappings.

#include "browser/models/virtual_host.h"
#include "edge/win_web_browser.h"

void TVuvWinWebBrowser::SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                                          TVuvWebBrowserHostResourceAccessKind AAccessKind) {
  if (auto view = FWebBrowserWebView2.As<ICoreWebView2_3>()) {
    view->SetVirtualHostNameToFolderMapping(AHostName.c_str(), AFolderPath.c_str(),
                                            static_cast<COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND>(AAccessKind));
  }
}

void TVuvWinWebBrowser::ClearVirtualHostNameToFolderMapping(const String& AHostName) {
  if (auto view = FWebBrowserWebView2.As<ICoreWebView2_3>()) view->ClearVirtualHostNameToFolderMapping(AHostName.c_str());
}
