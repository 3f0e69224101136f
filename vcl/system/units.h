#pragma once
// Unit initialization and finalization: the start-up steps a program runs
// before any window exists, and their shutdown steps in reverse order.

#include <initializer_list>
#include <vector>

struct TUnit {
  const char* Name;
  void (*Initialization)();
  void (*Finalization)();
};

// Initializes the given units in order; finalizes the ones that initialized,
// in reverse order, when it goes out of scope. An empty entry in the list
// raises EArgumentException before any unit starts.
class TUnitScope {
 public:
  explicit TUnitScope(std::vector<const TUnit*> units);
  TUnitScope(const TUnitScope&) = delete;
  TUnitScope& operator=(const TUnitScope&) = delete;
  ~TUnitScope();
  // Finalizes now (idempotent).
  void Finalize();

 private:
  std::vector<const TUnit*> initialized_;
};
