#pragma once
// Optional back-end interface: engine settings the settings object reaches
// directly rather than through the control.

#include "runtime/com/unknown.h"

struct IVuvCustomWebBrowserSettings : IInterface {
  static constexpr GUID IID = "{86DF94BF-9310-4291-B22A-2E791A797E29}"_guid;
  using Inherited = IInterface;

  virtual bool GetEnableScript() = 0;
  virtual void SetEnableScript(bool AValue) = 0;
  virtual bool GetAllowExternalDrop() = 0;
  virtual void SetAllowExternalDrop(bool AValue) = 0;
};
