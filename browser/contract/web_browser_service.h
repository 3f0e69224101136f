#pragma once
// The factory a control asks for its back end. It is found in the platform
// services registry under this interface's identity.

#include "browser/contract/custom_web_browser.h"
#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"

struct IVuvWebBrowserService : IInterface {
  static constexpr GUID IID = "{94C7BF89-2B0A-40DF-8C24-B393CEB91389}"_guid;
  using Inherited = IInterface;

  // A new back end for the control; its engine is not started yet.
  virtual ComPtr<IVuvCustomWebBrowser> CreateWebBrowser(TVuvCustomWebBrowser* AValue) = 0;
  virtual void DeleteCookies() = 0;
  // The control hands its back end back before dropping its own reference.
  virtual void DestroyWebBrowser(const ComPtr<IVuvCustomWebBrowser>& AValue) = 0;
};
