/*
 * Connects controls to the WebView2 back end through one factory service in the platform registry.
 * Registration reuses a service already there or adds a new one, and either way
 * WinWebBrowserService holds a reference to it.
 */
#include "edge/win_web_browser_service.h"

#include "browser/services/platform_services.h"
#include "edge/win_web_browser.h"

VUV_REGISTER_CLASS(TVuvWinWebBrowserService) {}

ComPtr<IVuvWebBrowserService> WinWebBrowserService;

ComPtr<IVuvCustomWebBrowser> TVuvWinWebBrowserService::DoCreateWebBrowser(TVuvCustomWebBrowser* AValue) {
  return ComPtr<IVuvCustomWebBrowser>(new TVuvWinWebBrowser(AValue));
}

void TVuvWinWebBrowserService::DeleteCookies() {}

void RegisterWebBrowserService() {
  // Has to run before Current() is asked for the registry.
  InitializePlatformServices();
  TVuvWebBrowserPlatformServices* services = TVuvWebBrowserPlatformServices::Current();
  if (!services) return;
  ComPtr<IInterface> existing;
  if (services->SupportsPlatformService(IVuvWebBrowserService::IID, existing)) {
    WinWebBrowserService = existing.As<IVuvWebBrowserService>();
    return;
  }
  WinWebBrowserService = ComPtr<IVuvWebBrowserService>(new TVuvWinWebBrowserService());
  services->AddPlatformService(IVuvWebBrowserService::IID, WinWebBrowserService.As<IInterface>());
}

// Removes whatever service holds the interface's entry, even one found at registration;
// WinWebBrowserService keeps its reference.
void UnRegisterWebBrowserService() {
  if (TVuvWebBrowserPlatformServices* services = TVuvWebBrowserPlatformServices::Current()) {
    services->RemovePlatformService(IVuvWebBrowserService::IID);
  }
}
