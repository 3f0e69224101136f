#pragma once
// A DevTools protocol event receiver: one per event name and web view; the
// web view raises it when the test says the browser sent that event.

#include "engine/support/event_list.h"
#include "tests/support/fake_engine/fake_object.h"

namespace fake_engine {

class DevToolsEventReceiver final : public FakeObject<ICoreWebView2DevToolsProtocolEventReceiver> {
 public:
  using FakeObject::FakeObject;
  HRESULT add_DevToolsProtocolEventReceived(ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler,
                                            EventRegistrationToken* token) override;
  HRESULT remove_DevToolsProtocolEventReceived(EventRegistrationToken token) override;

  engine::EventList<ICoreWebView2DevToolsProtocolEventReceivedEventHandler> received;
};

}  // namespace fake_engine
