/*
 * Registers and removes handlers for a DevTools event, keeping them in an EventList and
 * identifying them by token. Nothing here raises the event: that is done from outside, through the
 * public member received.
 */
#include "tests/support/fake_engine/devtools.h"

namespace fake_engine {

HRESULT DevToolsEventReceiver::add_DevToolsProtocolEventReceived(
    ICoreWebView2DevToolsProtocolEventReceivedEventHandler* handler, EventRegistrationToken* token) {
  return Run("ICoreWebView2DevToolsProtocolEventReceiver::add_DevToolsProtocolEventReceived",
             [&] { return received.Add(handler, token); }, handler);
}

HRESULT DevToolsEventReceiver::remove_DevToolsProtocolEventReceived(EventRegistrationToken token) {
  return Run("ICoreWebView2DevToolsProtocolEventReceiver::remove_DevToolsProtocolEventReceived",
             [&] { return received.Remove(token); }, token.value);
}

}  // namespace fake_engine
