#pragma once
// The registry's entries in insertion order. The list owns them: removing an
// entry or freeing the list frees the entry and with it the entry's reference
// to its service. Keys are compared as exact text, letter case included.

#include <memory>
#include <vector>

#include "browser/services/platform_services_service.h"

class TVuvWebBrowserPlatformServicesList : public TObject {
  VUV_CLASS(TVuvWebBrowserPlatformServicesList, TObject)

 public:
  TVuvWebBrowserPlatformServicesList() = default;
  ~TVuvWebBrowserPlatformServicesList() override;

  // Appends without looking at the key; the registry checks for duplicates.
  void Add(std::unique_ptr<TVuvWebBrowserPlatformServicesService> AItem);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TVuvWebBrowserPlatformServicesService* Items(int AIndex) const;

  bool ContainsKey(const String& AGUID) const;
  // The service of the first entry with that key; null when there is none.
  ComPtr<IInterface> GetValue(const String& AGUID) const;
  ComPtr<IInterface> Interfaces(const String& AGUID) const { return GetValue(AGUID); }
  // Removes one entry at most: the last one with that key.
  void RemoveByGUID(const String& AGUID);
  void Clear();

 private:
  std::vector<std::unique_ptr<TVuvWebBrowserPlatformServicesService>> FItems;
};
