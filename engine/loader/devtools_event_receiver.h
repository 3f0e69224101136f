#pragma once
// One DevTools protocol event of a web view's page, passed to the host with
// its parameters as JSON text. The events are those of the host's own
// session on the page (host_devtools.h), where the host enables the event's
// domain itself, as the protocol requires.

#include <memory>
#include <string>

#include "engine/loader/lifetime.h"
#include "engine/public/webview2.h"
#include "engine/support/event_list.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class WebView;

class DevToolsEventReceiver final : public runtime::ComObject<ICoreWebView2DevToolsProtocolEventReceiver> {
 public:
  DevToolsEventReceiver(ComPtr<WebView> view, std::string eventName);
  ~DevToolsEventReceiver() override;

  HRESULT add_DevToolsProtocolEventReceived(ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler,
                                            EventRegistrationToken* token) override;
  HRESULT remove_DevToolsProtocolEventReceived(EventRegistrationToken token) override;

 private:
  void Unsubscribe();

  ComPtr<WebView> view_;
  std::string eventName_;
  std::int64_t subscription_ = 0;
  EventList<ICoreWebView2DevToolsProtocolEventReceivedEventHandler> handlers_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
