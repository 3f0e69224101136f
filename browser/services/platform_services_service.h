#pragma once
// One entry of the platform services registry: a service object under its key,
// the canonical text of the service's identity.

#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"
#include "vcl/system/object.h"

class TVuvWebBrowserPlatformServicesService : public TObject {
  VUV_CLASS(TVuvWebBrowserPlatformServicesService, TObject)

 public:
  // The entry keeps its own reference to the service until it is freed.
  TVuvWebBrowserPlatformServicesService(const String& AGUID, const ComPtr<IInterface>& AInterface);

  const String& GetGUID() const { return FGUID; }
  const ComPtr<IInterface>& GetInterface() const { return FInterface; }

 private:
  ComPtr<IInterface> FInterface;
  String FGUID;
};
