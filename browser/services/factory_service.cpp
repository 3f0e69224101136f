#include "browser/services/factory_service.h"

#include <utility>

VUV_REGISTER_CLASS(TVuvWebBrowserFactoryService) {}

TVuvWebBrowserFactoryService::TVuvWebBrowserFactoryService()
    : FWebBrowsers(std::make_unique<TVuvWebBrowserList>()) {}

TVuvWebBrowserFactoryService::~TVuvWebBrowserFactoryService() {
  // The field is cleared before the references go, so a back end freed here
  // that hands itself back finds no list.
  std::unique_ptr<TVuvWebBrowserList> list = std::move(FWebBrowsers);
  list.reset();
}

ComPtr<IVuvCustomWebBrowser> TVuvWebBrowserFactoryService::CreateWebBrowser(TVuvCustomWebBrowser* AValue) {
  ComPtr<IVuvCustomWebBrowser> result = DoCreateWebBrowser(AValue);
  // A null entry could never be given back and would stay for the factory's
  // whole life.
  if (result && FWebBrowsers) FWebBrowsers->Add(result);
  return result;
}

void TVuvWebBrowserFactoryService::DestroyWebBrowser(const ComPtr<IVuvCustomWebBrowser>& AValue) {
  if (FWebBrowsers && AValue) FWebBrowsers->Remove(AValue);
}
