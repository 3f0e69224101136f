#pragma once
// The base of every fake object: each interface method goes through Run,
// which logs the call, applies the failures the test asked for, refuses calls
// from a foreign thread or on a closed object, and turns any exception into
// an HRESULT. QueryInterface refuses the identities the test took away.

#include <charconv>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/public/webview2.h"
#include "runtime/com/task_memory.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"
#include "tests/support/fake_engine/state.h"

namespace fake_engine {

// Calls on a closed controller or web view.
inline constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// Calls from a thread other than the one that made the object.
inline constexpr HRESULT kWrongThread = MakeHResult(0x8001010E);  // RPC_E_WRONG_THREAD
inline constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// A BOOL argument, logged as "true"/"false" (BOOL is just an int otherwise).
struct Bool {
  BOOL value;
};

inline std::string Describe(LPCWSTR text) { return text ? runtime::ToUtf8(runtime::FromWStr(text)) : "null"; }
inline std::string Describe(const std::string& text) { return text; }
inline std::string Describe(Bool value) { return value.value ? "true" : "false"; }
inline std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
template <class T>
std::string Describe(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
  } else {
    static_assert(std::is_pointer_v<T>, "no text form for this argument");
    return value ? "object" : "null";
  }
}

// Out-parameter helpers: E_POINTER for a null slot, the value otherwise.
template <class T, class V>
HRESULT Out(T* slot, V value) {
  if (!slot) return E_POINTER;
  *slot = static_cast<T>(value);
  return S_OK;
}
inline HRESULT OutText(LPWSTR* slot, std::u16string_view text) {
  if (!slot) return E_POINTER;
  LPWSTR copy = runtime::CoTaskMemDup(text);
  if (!copy) return E_OUTOFMEMORY;
  *slot = copy;
  return S_OK;
}
inline HRESULT OutText(LPWSTR* slot, std::string_view text) { return OutText(slot, runtime::FromUtf8(text)); }
template <class I>
HRESULT OutObject(I** slot, const ComPtr<I>& object) {
  if (!slot) return E_POINTER;
  *slot = ComPtr<I>(object).Detach();
  return S_OK;
}

class ObjectBase : public runtime::RefCounted {
 public:
  explicit ObjectBase(std::shared_ptr<State> state);

  const std::shared_ptr<State>& state() const { return state_; }
  DWORD thread() const { return thread_; }

 protected:
  enum class Check { Open, Always };

  template <class Body, class... Args>
  HRESULT Run(const char* name, Body&& body, const Args&... args) noexcept {
    return RunChecked(Check::Open, name, std::forward<Body>(body), args...);
  }

  template <class Body, class... Args>
  HRESULT RunChecked(Check check, const char* name, Body&& body, const Args&... args) noexcept {
    try {
      state_->calls.push_back(Call{name, {Describe(args)...}});
      if (GetCurrentThreadId() != thread_) return kWrongThread;
      const auto failure = state_->TakeFailure(name);
      if (failure && failure->when == FailWhen::AtOnce) return failure->hr;
      if (check == Check::Open && IsClosed()) return kInvalidState;
      const HRESULT outer = std::exchange(injected_, failure ? failure->hr : S_OK);
      HRESULT hr = E_FAIL;
      try {
        hr = body();
      } catch (...) {
        injected_ = outer;
        throw;
      }
      // Not taken by a completion: the call itself fails.
      const HRESULT unused = std::exchange(injected_, outer);
      return SUCCEEDED(hr) && FAILED(unused) ? unused : hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  // The failure the running call's completion should report (S_OK: none).
  HRESULT TakeCompletionFailure() { return std::exchange(injected_, S_OK); }

  virtual bool IsClosed() const { return false; }

  // Runs `task` later from the creating thread's message loop.
  void Post(std::function<void()> task) const;

 private:
  std::shared_ptr<State> state_;
  DWORD thread_;
  HRESULT injected_ = S_OK;
};

// True when `iid` names I or an ancestor of I that derives from (or is) an
// identity the test took away: an engine lacking a version lacks the later ones.
template <class I>
bool Lacks(const State& state, const GUID& iid, bool seen = false) {
  seen = seen || I::IID == iid;
  if (seen && I::IID != IUnknown::IID && state.Lacks(I::IID)) return true;
  if constexpr (!std::is_void_v<typename I::Inherited>) {
    return Lacks<typename I::Inherited>(state, iid, seen);
  } else {
    return false;
  }
}

template <class... Interfaces>
class FakeObject : public runtime::ComImplements<ObjectBase, Interfaces...> {
  using Base = runtime::ComImplements<ObjectBase, Interfaces...>;

 public:
  using Base::Base;

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if ((Lacks<Interfaces>(*this->state(), iid) || ...)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return Base::QueryInterface(iid, object);
  }
};

}  // namespace fake_engine
