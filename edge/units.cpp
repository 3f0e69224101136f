/*
 * Binds each start-up step to the step that undoes it, as two constant units; WebBrowserUnits
 * hands out their addresses, which stay valid because both have static storage.
 */
#include "edge/units.h"

#include "browser/services/platform_services.h"
#include "edge/host/engine_host.h"
#include "edge/win_web_browser_service.h"

namespace {

void EngineHostInitialization() { LoadEngineLoader(); }

void EngineHostFinalization() { UnloadEngineLoader(); }

void ControlUnitInitialization() { RegisterWebBrowserService(); }

void ControlUnitFinalization() {
  // Undoes this unit's own start-up step first, then finalizes the platform services.
  UnRegisterWebBrowserService();
  FinalizePlatformServices();
}

}  // namespace

const TUnit VuvWebBrowserWinUnit{"VuvWebBrowser.Win", EngineHostInitialization, EngineHostFinalization};
const TUnit VuvWebBrowserUnit{"VuvWebBrowser", ControlUnitInitialization, ControlUnitFinalization};

std::vector<const TUnit*> WebBrowserUnits() { return {&VuvWebBrowserWinUnit, &VuvWebBrowserUnit}; }
