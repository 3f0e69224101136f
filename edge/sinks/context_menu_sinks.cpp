#include "edge/sinks/context_menu_sinks.h"

#include <utility>

#include "edge/win_web_browser.h"

HRESULT ContextMenuRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                             ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (!AWebBrowser) return E_UNEXPECTED;
  return AWebBrowser->HandleContextMenuRequested(args);
}

HRESULT TCoreWebView2CustomItemSelectedEventHandler::Invoke(ICoreWebView2ContextMenuItem* sender, IUnknown*) {
  if (FDetached) return S_OK;
  const ComPtr<ICoreWebView2ContextMenuItem> keep(sender);
  return GuardedInvoke("CustomItemSelected", [&] {
    TVuvWinWebBrowser* backEnd = FWebBrowser();
    return backEnd ? backEnd->HandleCustomItemSelected(sender) : E_UNEXPECTED;
  });
}

VUV_REGISTER_CLASS(TVuvCustomItemSelectedRegistration) {}

TVuvCustomItemSelectedRegistration::TVuvCustomItemSelectedRegistration(
    ComPtr<ICoreWebView2ContextMenuItem> AItem, ComPtr<TCoreWebView2CustomItemSelectedEventHandler> AHandler)
    : FItem(std::move(AItem)), FHandler(std::move(AHandler)) {}

TVuvCustomItemSelectedRegistration::~TVuvCustomItemSelectedRegistration() {
  if (FHandler) FHandler->Detach();
  if (FRegistered && FItem) FItem->remove_CustomItemSelected(FToken);
}

HRESULT TVuvCustomItemSelectedRegistration::Register() {
  if (!FItem || !FHandler) return E_POINTER;
  const HRESULT hr = FItem->add_CustomItemSelected(FHandler.Get(), &FToken);
  FRegistered = SUCCEEDED(hr);
  return hr;
}
