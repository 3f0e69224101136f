#pragma once
// Marker interface: a back end that lists it handles the page's context menu
// itself. It has no operations.

#include "runtime/com/unknown.h"

struct IVuvCustomWebBrowserContextMenu : IInterface {
  static constexpr GUID IID = "{45D26565-5CB6-4343-80F0-2E31991C13E1}"_guid;
  using Inherited = IInterface;
};
