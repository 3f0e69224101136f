/*
 * Records each unit on a stack once its start-up step returns, and pops that stack to run the
 * shutdown steps.
 */
#include "vcl/system/units.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "vcl/system/exception.h"

TUnitScope::TUnitScope(std::vector<const TUnit*> units) {
  if (std::find(units.begin(), units.end(), nullptr) != units.end()) {
    throw EArgumentException(u"The unit list holds an empty entry");
  }
  try {
    for (const TUnit* unit : units) {
      if (unit->Initialization) unit->Initialization();
      initialized_.push_back(unit);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the units already
    // started are unwound here.
    Finalize();
    throw;
  }
}

TUnitScope::~TUnitScope() { Finalize(); }

void TUnitScope::Finalize() {
  while (!initialized_.empty()) {
    const TUnit* unit = initialized_.back();
    // Popped before the call, so a nested Finalize cannot run the same step twice.
    initialized_.pop_back();
    try {
      if (unit->Finalization) unit->Finalization();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "finalization of %s: %s\n", unit->Name, e.what());
    } catch (...) {
      // Finalization runs from a destructor: nothing may escape it.
      std::fprintf(stderr, "finalization of %s: unknown exception\n", unit->Name);
    }
  }
}
