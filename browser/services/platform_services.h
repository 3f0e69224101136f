#pragma once
// The process-wide registry in which engine units register their services
// under an interface identity, and where every control looks for its back-end
// factory. Keys are the identity's canonical text.

#include <memory>

#include "browser/services/platform_services_list.h"
#include "runtime/com/guid.h"

class TVuvWebBrowserPlatformServices : public TObject {
  VUV_CLASS(TVuvWebBrowserPlatformServices, TObject)

 public:
  TVuvWebBrowserPlatformServices();
  ~TVuvWebBrowserPlatformServices() override;

  // The process-wide instance, created on first use; null once the registry
  // has been finalized, and then nothing is created again.
  static TVuvWebBrowserPlatformServices* Current();

  // Ignored when the key is taken already or AService does not answer a
  // query for AServiceGUID: the first registration wins.
  void AddPlatformService(const TGUID& AServiceGUID, const ComPtr<IInterface>& AService);
  void RemovePlatformService(const TGUID& AServiceGUID);
  int Count() const;
  // The registered service queried for AServiceGUID; null when nothing is
  // registered or the service no longer answers that query.
  ComPtr<IInterface> GetPlatformService(const TGUID& AServiceGUID) const;
  // With an entry: AService gets the service queried for AServiceGUID and the
  // result says whether that query succeeded. Without: null and false.
  bool SupportsPlatformService(const TGUID& AServiceGUID, ComPtr<IInterface>& AService) const;
  // Only whether an entry exists under that key.
  bool SupportsPlatformService(const TGUID& AServiceGUID) const;

  // Typed forms of the two lookups for callers that know the interface.
  template <class I>
  ComPtr<I> GetPlatformService() const {
    if (!FServicesList) return nullptr;
    return FServicesList->GetValue(GUIDToString(I::IID)).template As<I>();
  }
  template <class I>
  bool SupportsPlatformService(ComPtr<I>& AService) const {
    AService = GetPlatformService<I>();
    return static_cast<bool>(AService);
  }

 private:
  std::unique_ptr<TVuvWebBrowserPlatformServicesList> FServicesList;
};

// Start of the control unit's life: the registry may be created again.
void InitializePlatformServices();
// End of its life: frees the current registry (and the references its entries
// hold) and keeps Current null until InitializePlatformServices.
void FinalizePlatformServices();
