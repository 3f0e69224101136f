#pragma once
// A mark that lives as long as the object owning it. Work that reaches an
// engine object later (protocol answers and events, posted tasks) holds the
// mark weakly and checks it on the creating thread, the only thread that
// frees engine objects, so it never runs on a freed object. A strong
// reference would not do: the connection may drop its copy of a callback on
// its own I/O thread, and the last reference must never go there.
//
// Objects that call host code (whose handlers may release them) also hold a
// reference of their own while such work runs: see KeepWhileRunning.

#include <memory>
#include <utility>

#include "runtime/com/unknown.h"

namespace engine::loader {

class Lifetime {
 public:
  using Token = std::weak_ptr<const int>;

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  Token token() const { return mark_; }
  // At the start of the owner's destructor: nothing may reach it from then on.
  void End() { mark_.reset(); }

  // `call` with any arguments, run only while the owner lives.
  template <class Call>
  auto Guard(Call call) const {
    return [token = token(), call = std::move(call)](auto&&... args) {
      if (!token.expired()) call(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<const int> mark_ = std::make_shared<const int>(0);
};

// `call` with any arguments, run only while `self` lives, and with a
// reference to it held meanwhile: a host handler that releases the object's
// last reference cannot free it under the code that called the handler. The
// reference is taken and dropped on the creating thread.
template <class Self, class Call>
auto KeepWhileRunning(Self* self, const Lifetime& lifetime, Call call) {
  return lifetime.Guard([self, call = std::move(call)](auto&&... args) {
    const ComPtr<Self> keep(self);
    call(std::forward<decltype(args)>(args)...);
  });
}

}  // namespace engine::loader
