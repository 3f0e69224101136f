#pragma once
// Engine objects whose creation is pending: the host holds none of them until
// its completion handler runs, and they must not hold themselves (or each
// other) meanwhile, or one still pending as the program ends would never be
// freed. Those left at exit end there, their browsers with them.

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/com/unknown.h"

namespace engine::loader {

template <class T>
class PendingCreations {
 public:
  static void Hold(ComPtr<T> object) {
    PendingCreations& self = Instance();
    std::lock_guard lock(self.mutex_);
    self.held_.push_back(std::move(object));
  }

  // Hands the caller the reference held for `object`; null when none.
  static ComPtr<T> Release(T* object) {
    PendingCreations& self = Instance();
    std::lock_guard lock(self.mutex_);
    const auto it = std::find_if(self.held_.begin(), self.held_.end(), [&](const auto& held) { return held.Get() == object; });
    if (it == self.held_.end()) return {};
    ComPtr<T> released = std::move(*it);
    self.held_.erase(it);
    return released;
  }

  ~PendingCreations() {
    std::vector<ComPtr<T>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(held_);
    }
    left.clear();  // outside the lock: an object's end may look here again
  }

 private:
  static PendingCreations& Instance() {
    static PendingCreations creations;
    return creations;
  }

  std::mutex mutex_;
  std::vector<ComPtr<T>> held_;
};

}  // namespace engine::loader
