#pragma once
// The page's context menu: the request's callback, and the one registered on
// each item the back end inserts into the engine's menu.

#include "edge/sinks/sink.h"

// Runs the back end's request handling; E_UNEXPECTED without a back end.
HRESULT ContextMenuRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                             ICoreWebView2ContextMenuRequestedEventArgs* args);

// Forwards the picked engine item to the back end. The engine holds it by
// reference and may call it late; once detached (its menu item is gone) a
// call does nothing.
class TCoreWebView2CustomItemSelectedEventHandler final
    : public TCoreWebView2Sink<ICoreWebView2CustomItemSelectedEventHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(ICoreWebView2ContextMenuItem* sender, IUnknown* args) override;
  void Detach() { FDetached = true; }

 private:
  bool FDetached = false;
};

// What a menu item owns for the engine item it was inserted as: the handler
// registered there. Freed with the menu item, it takes the handler off the
// engine item and detaches it, so the engine can never reach a freed item
// through it.
class TVuvCustomItemSelectedRegistration final : public TObject {
  VUV_CLASS(TVuvCustomItemSelectedRegistration, TObject)

 public:
  TVuvCustomItemSelectedRegistration(ComPtr<ICoreWebView2ContextMenuItem> AItem,
                                     ComPtr<TCoreWebView2CustomItemSelectedEventHandler> AHandler);
  ~TVuvCustomItemSelectedRegistration() override;
  // Registers the handler on the engine item; the engine's answer.
  HRESULT Register();

 private:
  ComPtr<ICoreWebView2ContextMenuItem> FItem;
  ComPtr<TCoreWebView2CustomItemSelectedEventHandler> FHandler;
  EventRegistrationToken FToken{};
  bool FRegistered = false;
};
