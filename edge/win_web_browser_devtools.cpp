// The DevTools protocol through the engine: the host's method calls and
// subscriptions, the domains they enable, and the console capture every
// initialization starts.

#include <utility>

#include "browser/control/custom_web_browser.h"
#include "edge/devtools/console_messages.h"
#include "edge/sinks/devtools_sinks.h"
#include "edge/win_web_browser.h"

namespace {

// "Network.requestWillBeSent" -> "Network"; a name without a point is its
// own domain.
String DomainOf(const String& AEventName) {
  const auto point = AEventName.find(u'.');
  return point == String::npos ? AEventName : AEventName.substr(0, point);
}

// Returns a reference to one of its own arguments and copies nothing, so both must outlive the use
// of the result; CallDevToolsProtocolMethod passes a function-local static as AEmpty.
const String& OrEmptyObject(const String& AParametersAsJSON, const String& AEmpty) {
  return AParametersAsJSON.empty() ? AEmpty : AParametersAsJSON;
}

}  // namespace

// The engine answers later, through the handler. Its completion carries just a result code and
// JSON, so the handler is given the method name here to say which call was answered.
void TVuvWinWebBrowser::CallDevToolsProtocolMethod(const String& AMethodName, const String& AParametersAsJSON) {
  const auto second = FWebBrowserWebView2.As<ICoreWebView2_2>();
  // The call ends here with no completion, so a host waiting for one hears nothing.
  if (!second) return;
  static const String empty = u"{}";
  ComPtr<TCoreWebView2CallDevToolsProtocolMethodCompletedHandler> handler(
      new TCoreWebView2CallDevToolsProtocolMethodCompletedHandler(FLink, AMethodName));
  second->CallDevToolsProtocolMethod(AMethodName.c_str(), OrEmptyObject(AParametersAsJSON, empty).c_str(),
                                     handler.Get());
}

void TVuvWinWebBrowser::SubscribeDevtools(const String& AEventName) { SubscribeDevToolsEvent(AEventName, false); }

// HandleConsoleEvent tells just these two names apart; another one subscribed here needs its own
// branch there.
void TVuvWinWebBrowser::SubscribeConsoleEvents() {
  SubscribeDevToolsEvent(kLogEntryAdded, true);
  SubscribeDevToolsEvent(kRuntimeConsoleAPICalled, true);
}

// AInternal decides just the sink's class; receiver, domain and lifetime are handled alike for the
// host's subscriptions and the console capture.
void TVuvWinWebBrowser::SubscribeDevToolsEvent(const String& AEventName, bool AInternal) {
  if (!FWebBrowserWebView2) return;
  ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
  if (FAILED(FWebBrowserWebView2->GetDevToolsProtocolEventReceiver(AEventName.c_str(),
                                                                    receiver.ReleaseAndGetAddressOf())) ||
      !receiver) {
    return;
  }
  // A domain sends its events once enabled: for "Network.requestWillBeSent" this calls
  // "Network.enable", the empty parameters going out as "{}".
  EnableDevToolsDomain(AEventName, String());
  ComPtr<ICoreWebView2DevToolsProtocolEventReceivedEventHandler> sink(
      AInternal ? new TCoreWebView2DevToolsProtocolEventReceivedEventHandlerInternal(FLink, AEventName)
                : new TCoreWebView2DevToolsProtocolEventReceivedEventHandler(FLink, AEventName));
  // The registration lasts as long as the web view; its token is not kept.
  EventRegistrationToken token{};
  // The receiver is kept only when the sink was accepted; DeInitialize drops the whole list.
  if (SUCCEEDED(receiver->add_DevToolsProtocolEventReceived(sink.Get(), &token))) {
    FDevToolsReceivers.push_back(std::move(receiver));
  }
}

void TVuvWinWebBrowser::EnableDevToolsDomain(const String& AEventName, const String& AParametersAsJSON) {
  const String domain = DomainOf(AEventName);
  // An empty name, or one that starts with a point such as ".x", has no domain to enable.
  if (domain.empty()) return;
  const String method = domain + u".enable";
  // Subscribing to the enable method itself needs no enable call of its own.
  if (method == AEventName) return;
  CallDevToolsProtocolMethod(method, AParametersAsJSON);
}

// Works on the whole domain: naming one event silences its siblings too, console capture included
// if it shares the domain. The receivers stay in FDevToolsReceivers.
void TVuvWinWebBrowser::DisableDevToolsDomain(const String& AEventName) {
  if (AEventName.empty()) return;
  CallDevToolsProtocolMethod(DomainOf(AEventName) + u".disable", u"{}");
}

void TVuvWinWebBrowser::HandleConsoleEvent(const String& AEventName, const String& AJSON) {
  TVuvWebBrowserDelegate* delegate = Delegate();
  if (AEventName == kLogEntryAdded) {
    const TVuvWebBrowserLogEntry entry = ParseLogEntryAdded(AJSON);
    if (delegate) delegate->DoGetConsoleMessage(entry);
  } else if (AEventName == kRuntimeConsoleAPICalled) {
    // Unlike a log entry, a console call may parse to nothing, and is then dropped without telling
    // the delegate.
    const auto entry = ParseConsoleAPICalled(AJSON);
    if (entry && delegate) delegate->DoGetConsoleMessage(*entry);
  }
}

void TVuvWinWebBrowser::DevToolsMethodCompleted(const String& AMethodName, const String& AJSON) {
  if (TVuvWebBrowserDelegate* delegate = Delegate()) delegate->DoDevToolsMethodCompleted(AMethodName, AJSON);
}

void TVuvWinWebBrowser::DevToolsEventReceived(const String& AEventName, const String& AJSON) {
  if (TVuvWebBrowserDelegate* delegate = Delegate()) delegate->DoDevToolsSubscribedEvent(AEventName, AJSON);
}
