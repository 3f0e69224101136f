#pragma once
// Engine callback objects made from lambdas, for code that drives an engine:
//
//   auto done = MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
//       [&](HRESULT hr, LPCWSTR json) { ... });
//
// The lambda takes Invoke's parameters and returns an HRESULT or nothing (S_OK).

#include <functional>
#include <type_traits>
#include <utility>

#include "runtime/com/unknown.h"

template <class Handler, class Method = decltype(&Handler::Invoke)>
struct HandlerFor;

template <class Handler, class... Args>
struct HandlerFor<Handler, HRESULT (Handler::*)(Args...)> {
  class Type final : public runtime::ComObject<Handler> {
   public:
    explicit Type(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
    HRESULT Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

   private:
    std::function<HRESULT(Args...)> body_;
  };

  template <class F>
  static ComPtr<Handler> Make(F&& f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
      return ComPtr<Handler>(new Type([f = std::forward<F>(f)](Args... args) mutable {
        f(args...);
        return S_OK;
      }));
    } else {
      return ComPtr<Handler>(new Type(std::forward<F>(f)));
    }
  }
};

template <class Handler, class F>
ComPtr<Handler> MakeHandler(F&& f) {
  return HandlerFor<Handler>::Make(std::forward<F>(f));
}

