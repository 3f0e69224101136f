#pragma once
// The shape every engine callback object of the back end shares: one engine
// interface, a reference to the back end that does not keep it alive, and
// an Invoke that never lets a failure through to the engine.
//
// A callback that arrives after its back end is gone finds the link empty
// and is dropped: the back end clears its link when it is destroyed.

#include <cstdio>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"
#include "vcl/system/object.h"

class TVuvWinWebBrowser;

// Shared by a back end and its callbacks; holds the back end while it lives.
using TVuvWinWebBrowserLink = std::shared_ptr<TVuvWinWebBrowser*>;

template <class Interface>
class TCoreWebView2Sink : public runtime::ComImplements<TInterfacedObject, Interface> {
 public:
  explicit TCoreWebView2Sink(TVuvWinWebBrowserLink ALink) : FLink(std::move(ALink)) {}

 protected:
  TVuvWinWebBrowser* FWebBrowser() const { return FLink ? *FLink : nullptr; }

 private:
  TVuvWinWebBrowserLink FLink;
};

// Runs a callback's work; a failure of the host's handlers is reported on
// standard error and answered with E_FAIL instead of crossing into the engine.
template <class F>
HRESULT GuardedInvoke(const char* what, F&& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vuv-browser: the handler of %s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "vuv-browser: the handler of %s failed\n", what);
  }
  return E_FAIL;
}

// An event callback whose work is `Algorithm(backEnd, sender, args)`; it holds
// the sender and the arguments for the duration of the call.
template <class Interface, auto Algorithm, class = decltype(&Interface::Invoke)>
class TCoreWebView2EventSink;

template <class Interface, auto Algorithm, class C, class Sender, class Args>
class TCoreWebView2EventSink<Interface, Algorithm, HRESULT (C::*)(Sender, Args)> final
    : public TCoreWebView2Sink<Interface> {
 public:
  TCoreWebView2EventSink(TVuvWinWebBrowserLink ALink, const char* AName)
      : TCoreWebView2Sink<Interface>(std::move(ALink)), FName(AName) {}

  HRESULT Invoke(Sender sender, Args args) override {
    const ComPtr<std::remove_pointer_t<Sender>> keepSender(sender);
    const ComPtr<std::remove_pointer_t<Args>> keepArgs(args);
    return GuardedInvoke(FName, [&] { return Algorithm(this->FWebBrowser(), sender, args); });
  }

 private:
  const char* FName;
};
