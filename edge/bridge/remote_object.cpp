/*
 * Registers ObjectMessage as a readable and writable property; a write is stored before
 * BridgeMessage runs, so a handler that reads the property back already gets the new text.
 */
#include "edge/bridge/remote_object.h"

#include "edge/events/win_web_browser_events.h"

VUV_REGISTER_CLASS(TCoreWebView2RemoteObject) {
  c.Property(u"ObjectMessage", &TCoreWebView2RemoteObject::GetObjectMessage,
             &TCoreWebView2RemoteObject::SetObjectMessage);
}

TCoreWebView2RemoteObject::TCoreWebView2RemoteObject(TVuvWinWebBrowser* AWebBrowser) : FWebBrowser(AWebBrowser) {}

void TCoreWebView2RemoteObject::SetObjectMessage(const String& AValue) {
  FObjectMessage = AValue;
  TVuvWinWebBrowserEvents::BridgeMessage(FWebBrowser, AValue);
}
