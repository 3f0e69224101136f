#pragma once
// The base of every back-end factory: creates a back end for a control and
// keeps a reference to it until the control gives it back, so the back end
// lives while either side still holds it.

#include <memory>

#include "browser/contract/web_browser_service.h"
#include "browser/services/web_browser_list.h"
#include "vcl/system/object.h"

class TVuvWebBrowserFactoryService : public runtime::ComImplements<TInterfacedObject, IVuvWebBrowserService> {
  VUV_CLASS(TVuvWebBrowserFactoryService, TInterfacedObject)

 public:
  TVuvWebBrowserFactoryService();
  ~TVuvWebBrowserFactoryService() override;

  // Null when the concrete factory creates nothing; then nothing is listed.
  ComPtr<IVuvCustomWebBrowser> CreateWebBrowser(TVuvCustomWebBrowser* AValue) override;
  void DeleteCookies() override = 0;
  // Drops this service's reference; the back end itself is not told.
  void DestroyWebBrowser(const ComPtr<IVuvCustomWebBrowser>& AValue) override;

 protected:
  virtual ComPtr<IVuvCustomWebBrowser> DoCreateWebBrowser(TVuvCustomWebBrowser* AValue) = 0;

  std::unique_ptr<TVuvWebBrowserList> FWebBrowsers;
};
