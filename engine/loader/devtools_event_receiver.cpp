/*
 * Relays one protocol event from the view's host session to the host's handlers, through a single
 * connection subscription that they share. The first handler added opens it, and removing the last
 * one, or destroying the receiver, ends it.
 */
#include "engine/loader/devtools_event_receiver.h"

#include "engine/loader/event_args.h"
#include "engine/loader/web_view.h"

namespace engine::loader {

DevToolsEventReceiver::DevToolsEventReceiver(ComPtr<WebView> view, std::string eventName)
    : view_(std::move(view)), eventName_(std::move(eventName)) {}

DevToolsEventReceiver::~DevToolsEventReceiver() {
  lifetime_.End();
  Unsubscribe();
}

HRESULT DevToolsEventReceiver::add_DevToolsProtocolEventReceived(
    ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler, EventRegistrationToken* token) {
  if (view_->IsClosed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const HRESULT hr = handlers_.Add(handler, token);
  // A second handler stops here: the subscription opened for the first already raises the whole
  // list.
  if (FAILED(hr) || subscription_) return hr;
  try {
    subscription_ = view_->connection()->Subscribe(
        view_->hostSessionId(), eventName_,
        KeepWhileRunning(this, lifetime_, [this](const std::string&, const nlohmann::json& params) {
          if (view_->IsClosed()) return;
          // With replace, invalid UTF-8 in the parameters becomes U+FFFD; the default strict mode
          // would throw inside the callback.
          ComPtr<DevToolsEventArgs> args(
              new DevToolsEventArgs(params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
          handlers_.Raise(static_cast<ICoreWebView2*>(view_.Get()), args.Get());
        }));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DevToolsEventReceiver::remove_DevToolsProtocolEventReceived(EventRegistrationToken token) {
  handlers_.Remove(token);
  if (handlers_.Empty()) Unsubscribe();
  return S_OK;
}

void DevToolsEventReceiver::Unsubscribe() {
  if (subscription_) view_->connection()->Unsubscribe(subscription_);
  // Zero means not subscribed, so a repeated call does nothing and the next add subscribes afresh.
  subscription_ = 0;
}

}  // namespace engine::loader
