#include "browser/services/platform_services_list.h"

#include <utility>

VUV_REGISTER_CLASS(TVuvWebBrowserPlatformServicesList) {}

TVuvWebBrowserPlatformServicesList::~TVuvWebBrowserPlatformServicesList() { Clear(); }

void TVuvWebBrowserPlatformServicesList::Add(std::unique_ptr<TVuvWebBrowserPlatformServicesService> AItem) {
  if (AItem) FItems.push_back(std::move(AItem));
}

TVuvWebBrowserPlatformServicesService* TVuvWebBrowserPlatformServicesList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EListError(u"List index out of bounds (" + runtime::IntToStr(AIndex) + u")");
  }
  return FItems[static_cast<std::size_t>(AIndex)].get();
}

bool TVuvWebBrowserPlatformServicesList::ContainsKey(const String& AGUID) const {
  for (const auto& item : FItems) {
    if (item->GetGUID() == AGUID) return true;
  }
  return false;
}

ComPtr<IInterface> TVuvWebBrowserPlatformServicesList::GetValue(const String& AGUID) const {
  for (const auto& item : FItems) {
    if (item->GetGUID() == AGUID) return item->GetInterface();
  }
  return nullptr;
}

void TVuvWebBrowserPlatformServicesList::RemoveByGUID(const String& AGUID) {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    if ((*it)->GetGUID() != AGUID) continue;
    // Take the entry out before freeing it: releasing the service may run code
    // that comes back to this list.
    std::unique_ptr<TVuvWebBrowserPlatformServicesService> doomed = std::move(*it);
    FItems.erase(std::next(it).base());
    return;
  }
}

void TVuvWebBrowserPlatformServicesList::Clear() {
  // Same reason as in RemoveByGUID: the list is empty before any entry goes.
  std::vector<std::unique_ptr<TVuvWebBrowserPlatformServicesService>> doomed;
  doomed.swap(FItems);
  for (auto& item : doomed) item.reset();
}
