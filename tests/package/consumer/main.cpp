// Links the installed control through find_package and creates one control
// with its back end.
#include "browser/control/web_browser.h"
#include "edge/units.h"
#include "vcl/forms/application.h"

int main() {
  TUnitScope units(WebBrowserUnits());
  auto* browser = new TVuvWebBrowser(nullptr);
  const bool ok = browser->WebBrowser() != nullptr && browser->GetVersion() == u"1.3.3.1";
  browser->Free();
  DoneApplication();
  return ok ? 0 : 1;
}
