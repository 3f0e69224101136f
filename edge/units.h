#pragma once
// The back end's start-up and shutdown, in the order a program runs them:
// first the engine host (which shuts down last), then the registration of the
// back-end service (removed, with the registry, first).

#include <vector>

#include "vcl/system/units.h"

extern const TUnit VuvWebBrowserWinUnit;
extern const TUnit VuvWebBrowserUnit;

// Both, in start-up order; pass them to a TUnitScope before creating forms.
std::vector<const TUnit*> WebBrowserUnits();
