/*
 * Keeps one registry, created on demand, that files service references under the text form of
 * their interface GUID. Registration, removal and lookup convert the GUID the same way, then work
 * on the owned list, which is null once destruction has begun. Finalizing frees the registry and
 * blocks a new one until InitializePlatformServices lifts the flag.
 */
#include "browser/services/platform_services.h"

#include <utility>

namespace {

TVuvWebBrowserPlatformServices* currentPlatformServices = nullptr;
bool platformServicesFinalized = false;

}  // namespace

VUV_REGISTER_CLASS(TVuvWebBrowserPlatformServices) {}

TVuvWebBrowserPlatformServices::TVuvWebBrowserPlatformServices()
    : FServicesList(std::make_unique<TVuvWebBrowserPlatformServicesList>()) {}

TVuvWebBrowserPlatformServices::~TVuvWebBrowserPlatformServices() {
  // Out of the field first, so a service released here finds no list to
  // change.
  std::unique_ptr<TVuvWebBrowserPlatformServicesList> list = std::move(FServicesList);
  list.reset();
}

TVuvWebBrowserPlatformServices* TVuvWebBrowserPlatformServices::Current() {
  // The pointer is null both before first use and after finalizing; the flag tells the two apart.
  if (currentPlatformServices == nullptr && !platformServicesFinalized) {
    currentPlatformServices = new TVuvWebBrowserPlatformServices();
  }
  return currentPlatformServices;
}

void TVuvWebBrowserPlatformServices::AddPlatformService(const TGUID& AServiceGUID,
                                                        const ComPtr<IInterface>& AService) {
  if (!FServicesList) return;
  const String key = GUIDToString(AServiceGUID);
  // Supports only tests here; the entry is given AService itself, and lookups query it again.
  if (FServicesList->ContainsKey(key) || !Supports(AService, AServiceGUID)) return;
  FServicesList->Add(std::make_unique<TVuvWebBrowserPlatformServicesService>(key, AService));
}

void TVuvWebBrowserPlatformServices::RemovePlatformService(const TGUID& AServiceGUID) {
  if (FServicesList) FServicesList->RemoveByGUID(GUIDToString(AServiceGUID));
}

int TVuvWebBrowserPlatformServices::Count() const { return FServicesList ? FServicesList->Count() : 0; }

ComPtr<IInterface> TVuvWebBrowserPlatformServices::GetPlatformService(const TGUID& AServiceGUID) const {
  ComPtr<IInterface> service;
  // The result can be ignored: the overload nulls service first, so a missing entry yields null.
  SupportsPlatformService(AServiceGUID, service);
  return service;
}

bool TVuvWebBrowserPlatformServices::SupportsPlatformService(const TGUID& AServiceGUID,
                                                             ComPtr<IInterface>& AService) const {
  AService = nullptr;
  // Also covers a null FServicesList, so the line below can dereference it.
  if (!SupportsPlatformService(AServiceGUID)) return false;
  return Supports(FServicesList->GetValue(GUIDToString(AServiceGUID)), AServiceGUID, &AService);
}

bool TVuvWebBrowserPlatformServices::SupportsPlatformService(const TGUID& AServiceGUID) const {
  return FServicesList && FServicesList->ContainsKey(GUIDToString(AServiceGUID));
}

// Creates nothing itself; an existing registry stays in place.
void InitializePlatformServices() { platformServicesFinalized = false; }

void FinalizePlatformServices() {
  // Cleared and flagged before the free: a service released while the
  // registry goes must neither reach the dying instance nor create a new one.
  TVuvWebBrowserPlatformServices* doomed = std::exchange(currentPlatformServices, nullptr);
  platformServicesFinalized = true;
  // Deleting null does nothing, so finalizing twice or before first use is harmless.
  delete doomed;
}
