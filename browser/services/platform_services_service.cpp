/*
 * Fills one registry entry with its key and a counted reference to the service.
 */
#include "browser/services/platform_services_service.h"

VUV_REGISTER_CLASS(TVuvWebBrowserPlatformServicesService) {}

TVuvWebBrowserPlatformServicesService::TVuvWebBrowserPlatformServicesService(
    const String& AGUID, const ComPtr<IInterface>& AInterface)
    : FInterface(AInterface), FGUID(AGUID) {}
