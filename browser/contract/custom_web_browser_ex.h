#pragma once
// Optional back-end interface: the task manager and navigation with a request
// body and headers.

#include "browser/contract/forward.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

struct IVuvCustomWebBrowserEx : IInterface {
  static constexpr GUID IID = "{8620B994-4E90-4A43-82A6-62BD445E76F5}"_guid;
  using Inherited = IInterface;

  virtual void OpenTaskManager() = 0;
  virtual void NavigateWithData(const String& AURI, const String& AMethod, const String& ABody,
                                TStrings* AHeaders) = 0;
  virtual void NavigateWithData(const String& AURI, const String& AMethod, TStream* ABodyStream,
                                TStrings* AHeaders) = 0;
};
