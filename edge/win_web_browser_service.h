#pragma once
// The factory service that gives every control a TVuvWinWebBrowser, and its
// registration in the platform services registry at start-up.

#include "browser/services/factory_service.h"

class TVuvWinWebBrowserService : public TVuvWebBrowserFactoryService {
  VUV_CLASS(TVuvWinWebBrowserService, TVuvWebBrowserFactoryService)

 public:
  void DeleteCookies() override;

 protected:
  ComPtr<IVuvCustomWebBrowser> DoCreateWebBrowser(TVuvCustomWebBrowser* AValue) override;
};

// The process's reference to the registered service (or to the one found
// already registered); released when the engine host shuts down.
extern ComPtr<IVuvWebBrowserService> WinWebBrowserService;

void RegisterWebBrowserService();
void UnRegisterWebBrowserService();
