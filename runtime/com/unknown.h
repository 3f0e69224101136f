#pragma once
// The reference-counted interface base, its smart pointer and the helper that
// implements QueryInterface/AddRef/Release for a class and its interfaces.
//
// Every interface declares its identity as `static constexpr GUID IID` and its
// parent interface as `using Inherited = Parent;` so that a query for any
// ancestor of an implemented interface succeeds.

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/com/guid.h"

struct IUnknown {
  static constexpr GUID IID = "{00000000-0000-0000-C000-000000000046}"_guid;
  using Inherited = void;

  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Interfaces are released, never deleted through.
  ~IUnknown() = default;
};
using IInterface = IUnknown;

namespace runtime {

// True when `iid` names interface I or one of its ancestors.
template <class I>
constexpr bool InterfaceMatches(const GUID& iid) {
  if (iid == I::IID) return true;
  if constexpr (!std::is_void_v<typename I::Inherited>) {
    return InterfaceMatches<typename I::Inherited>(iid);
  } else {
    return false;
  }
}

// A thread-safe reference count for objects that free themselves when the last
// reference goes. The count starts at 0: the first smart pointer takes it to 1.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  ULONG InternalAddRef() { return ++refCount_; }
  ULONG InternalRelease() {
    const ULONG left = --refCount_;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refCount_.load(); }

 private:
  std::atomic<ULONG> refCount_{0};
};

// Implements IUnknown for Base (which provides InternalAddRef/InternalRelease)
// and the listed interfaces, answering queries in the order listed.
template <class Base, class... Interfaces>
class ComImplements : public Base, public Interfaces... {
 public:
  using Base::Base;

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::IID) {
      *object = static_cast<IUnknown*>(static_cast<FirstInterface*>(this));
    } else {
      (TryInterface<Interfaces>(iid, object) || ...);
    }
    if (*object == nullptr) return QueryExtraInterface(iid, object);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override { return this->InternalRelease(); }

 protected:
  // A class that answers further identities (an aggregated object, say)
  // overrides this; it must AddRef what it returns.
  virtual HRESULT QueryExtraInterface(const GUID&, void**) { return E_NOINTERFACE; }

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  template <class I>
  bool TryInterface(const GUID& iid, void** object) {
    if (!InterfaceMatches<I>(iid)) return false;
    *object = static_cast<I*>(this);
    return true;
  }
};

// Convenience for runtime objects with no other base.
template <class... Interfaces>
using ComObject = ComImplements<RefCounted, Interfaces...>;

}  // namespace runtime

// A counted reference to an interface, released when it goes out of scope.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }
  // Releases what is held and gives the slot for an out parameter.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  T** GetAddressOf() { return &p_; }
  // Takes over a reference without adding one.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Hands the reference out without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }

  // Queries the held object for U; null when it has no such interface.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> result;
    if (p_) p_->QueryInterface(U::IID, reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
    return result;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Whether `instance` answers a query for `iid`; the answer, when wanted, goes to
// *out as a counted reference.
template <class T>
bool Supports(const ComPtr<T>& instance, const GUID& iid, ComPtr<IUnknown>* out = nullptr) {
  if (!instance) return false;
  IUnknown* found = nullptr;
  if (FAILED(instance->QueryInterface(iid, reinterpret_cast<void**>(&found))) || !found) return false;
  if (out) {
    out->Attach(found);
  } else {
    found->Release();
  }
  return true;
}

template <class I, class T>
bool Supports(const ComPtr<T>& instance, ComPtr<I>* out) {
  ComPtr<I> result = instance.template As<I>();
  const bool ok = static_cast<bool>(result);
  if (out) *out = std::move(result);
  return ok;
}
