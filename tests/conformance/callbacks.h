/*
 * Wraps a callable in a COM object whose Invoke parameters are read off the interface, so the
 * caller names only the interface.
 */
#pragma once
// Engine callback objects from lambdas: MakeCallback<ICoreWebView2...Handler>(
// [](args...) { ...; return S_OK; }).

#include <functional>
#include <utility>

#include "runtime/com/unknown.h"

namespace conformance {

template <class I, class = decltype(&I::Invoke)>
class CallbackImpl;

// Matches when Invoke is a single, non-overloaded member returning HRESULT; A... then becomes the
// override's parameter list.
template <class I, class C, class... A>
class CallbackImpl<I, HRESULT (C::*)(A...)> final : public runtime::ComObject<I> {
 public:
  explicit CallbackImpl(std::function<HRESULT(A...)> f) : f_(std::move(f)) {}
  HRESULT Invoke(A... args) override { return f_(args...); }

 private:
  std::function<HRESULT(A...)> f_;
};

template <class I, class F>
ComPtr<I> MakeCallback(F f) {
  return ComPtr<I>(new CallbackImpl<I>(std::move(f)));
}

}  // namespace conformance
