/*
 * Declares how a host name is tied to a folder and released again by that same name; the control's
 * calls do nothing when the back end lacks this interface.
 */
#pragma once
// Optional back-end interface: serving a local folder under a host name.

#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserVirtualHosting : IInterface {
  static constexpr GUID IID = "{4D6BD1AE-33BA-42CD-A792-442C10F9F6CF}"_guid;
  using Inherited = IInterface;

  virtual void SetVirtualHostNameToFolderMapping(const String& AHostName, const String& AFolderPath,
                                                 TVuvWebBrowserHostResourceAccessKind AAccessKind) = 0;
  virtual void ClearVirtualHostNameToFolderMapping(const String& AHostName) = 0;
};
