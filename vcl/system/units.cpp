#include "vcl/system/units.h"

#include <cstdio>
#include <exception>

TUnitScope::TUnitScope(std::vector<const TUnit*> units) {
  try {
    for (const TUnit* unit : units) {
      if (unit->Initialization) unit->Initialization();
      initialized_.push_back(unit);
    }
  } catch (...) {
    Finalize();
    throw;
  }
}

TUnitScope::~TUnitScope() { Finalize(); }

void TUnitScope::Finalize() {
  while (!initialized_.empty()) {
    const TUnit* unit = initialized_.back();
    initialized_.pop_back();
    try {
      if (unit->Finalization) unit->Finalization();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "finalization of %s: %s\n", unit->Name, e.what());
    }
  }
}
