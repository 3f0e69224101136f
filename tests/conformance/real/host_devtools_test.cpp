// The host's DevTools calls and subscriptions on the real engine: they go
// to a session of the host's own on the page, so what the host enables,
// disables or intercepts there leaves the engine's own work alone.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/com/ole_variant.h"
#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// An automation object with one property, Caption, reading "hi".
class Caption final : public runtime::ComObject<IDispatch> {
 public:
  // Zero says that there is no type information, so callers have to go through GetIDsOfNames and
  // Invoke.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
    *typeInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Each id is filled in, with DISPID_UNKNOWN for a name that is not matched exactly, letter
    // case included.
    for (UINT i = 0; i < count; ++i) ids[i] = std::u16string(names[i]) == u"Caption" ? 1 : DISPID_UNKNOWN;
    // Names after the first would be parameter names, which this object has none of, so only a
    // request for a single name can succeed.
    return count == 1 && ids[0] == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Tests the bit instead of comparing the flags, because a caller may combine a property read
    // with a method call.
    if (id != 1 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    return OleVariant(String(u"hi")).CopyTo(result);
  }
};

class HostDevTools : public EngineConformance {
 protected:
  std::string CallMethod(const char16_t* method, const std::string& params) {
    return CallDevToolsMethod(webView_.Get(), method, params);
  }

  // `handler` hears each of the host session's events of that name.
  void Listen(const char16_t* event, std::function<void(const Json&)> handler) {
    ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
    ASSERT_EQ(webView_->GetDevToolsProtocolEventReceiver(event, receiver.ReleaseAndGetAddressOf()), S_OK);
    EventRegistrationToken token;
    // The lambda holds its own copy of `handler`, since events arrive after Listen has returned.
    ASSERT_EQ(receiver->add_DevToolsProtocolEventReceived(
                  MakeHandler<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
                      [handler](ICoreWebView2*, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
                        LPWSTR json = nullptr;
                        args->get_ParameterObjectAsJson(&json);
                        // Parsing with exceptions off turns malformed text into a discarded value
                        // instead of throwing inside a COM callback.
                        handler(Json::parse(Text(json), nullptr, false));
                      })
                      .Get(),
                  &token),
              S_OK);
    // Keeps the receiver referenced for as long as the fixture lives, not just until the end of
    // this call.
    receivers_.push_back(receiver);
  }

  std::string Evaluate(const std::string& script) {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return conformance::Evaluate(webView_.Get(), script);
  }

  // The outcome of the last navigation: "ok" or "failed:<status>".
  std::string LastCompletion() const {
    // Searches from the newest event backwards, so earlier navigations in the same test do not
    // count.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->name == "NavigationCompleted") return it->detail;
    }
    return "none";
  }

  std::vector<ComPtr<ICoreWebView2DevToolsProtocolEventReceiver>> receivers_;
};

TEST_F(HostDevTools, TheHostsFetchInterceptionLeavesTheEnginesAlone) {
  // The host asked to pause requests, so it answers each; the engine still
  // holds documents for NavigationStarting and answers its host objects.
  std::vector<std::string> paused;
  // Subscribed before Fetch.enable, so that no paused request goes unanswered; a request left
  // paused would hold up its navigation.
  Listen(u"Fetch.requestPaused", [&](const Json& params) {
    paused.push_back(params.value("request", Json::object()).value("url", std::string()));
    CallMethod(u"Fetch.continueRequest", Json{{"requestId", params.value("requestId", std::string())}}.dump());
  });
  VARIANT bridge;
  VariantInit(&bridge);
  ComPtr<Caption> caption(new Caption());
  // The VARIANT borrows the pointer without adding a reference. `caption` keeps ownership, which
  // is why the VARIANT is not cleared.
  bridge.vt = VT_DISPATCH;
  bridge.pdispVal = caption.Get();
  ASSERT_EQ(webView_->AddHostObjectToScript(u"bridge", &bridge), S_OK);
  // Interception is enabled once with the default patterns and once with an explicit match for all
  // addresses. The second round starts without a Fetch.disable, so it also covers enabling again.
  const char* enables[] = {"{}", R"({"patterns":[{"urlPattern":"*"}]})"};
  for (int i = 0; i < 2; ++i) {
    const char* enable = enables[i];
    SCOPED_TRACE(enable);
    ASSERT_EQ(CallMethod(u"Fetch.enable", enable), "{}");
    // Drops the addresses of the previous round, which loaded the same /a.html and would otherwise
    // satisfy the search below.
    paused.clear();
    // The index gives each round its own address, ending in cancel=0 and then cancel=1.
    const std::string cancelled = engine_->Url("/b.html?cancel=") + std::to_string(i);
    cancelAddresses_.push_back(cancelled);
    ASSERT_TRUE(NavigateAndWait(cancelled));
    EXPECT_EQ(LastCompletion(), "failed:" + std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
    EXPECT_EQ(LastCompletion(), "ok");
    EXPECT_EQ(Title(), "A");
    // Without this check the test would also pass if the host's interception had never taken
    // effect.
    EXPECT_NE(std::find(paused.begin(), paused.end(), engine_->Url("/a.html")), paused.end())
        << "the host's interception did not see the page";
    EXPECT_EQ(Evaluate("chrome.webview.hostObjects.sync.bridge.Caption"), "\"hi\"");
  }
}

TEST_F(HostDevTools, TheHostDisablingDomainsLeavesTheEnginesEventsAlone) {
  // Both domains are turned off before the handler is added and the page loads, so everything
  // checked below happens with them disabled for the host.
  ASSERT_EQ(CallMethod(u"Runtime.disable", "{}"), "{}");
  ASSERT_EQ(CallMethod(u"Page.disable", "{}"), "{}");
  std::vector<std::string> messages;
  EventRegistrationToken token;
  webView_->add_WebMessageReceived(MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
                                       [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                         LPWSTR json = nullptr;
                                         args->get_WebMessageAsJson(&json);
                                         messages.push_back(Text(json));
                                       })
                                       .Get(),
                                   &token);
  // Marks the end of the log so far, so that the order check looks only at this navigation's
  // events.
  const std::size_t before = events_.size();
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  // The page's events still come, in their order.
  int last = -1;
  // Each index must be greater than the one before. Starting from -1 lets the first name sit at
  // index 0.
  for (const char* name : {"NavigationStarting", "SourceChanged", "ContentLoading", "NavigationCompleted"}) {
    const int at = IndexOf(name, before);
    EXPECT_GT(at, last) << name << " in " << ::testing::PrintToString(Names(before));
    last = at;
  }
  EXPECT_EQ(LastCompletion(), "ok");
  EXPECT_EQ(Source(), engine_->Url("/a.html"));
  EXPECT_EQ(Title(), "A");
  // The script's last expression gives the 42. The new title and the message reach the host
  // separately, so the next line pumps for both.
  EXPECT_EQ(Evaluate("document.title = 'renamed'; chrome.webview.postMessage('hello'); 6 * 7"), "42");
  EXPECT_TRUE(PumpUntil([&] { return Title() == "renamed" && !messages.empty(); })) << Title();
  // The message is read as JSON, so the string keeps its quotes. Comparing the whole vector also
  // catches a message delivered twice.
  EXPECT_EQ(messages, std::vector<std::string>{"\"hello\""});
}

TEST_F(HostDevTools, TheHostsNetworkSubscriptionHearsThePagesRequests) {
  std::vector<std::string> requested;
  // The handler is in place before Network.enable and the navigation, so the first document
  // request is not missed.
  Listen(u"Network.requestWillBeSent", [&](const Json& params) {
    requested.push_back(params.value("request", Json::object()).value("url", std::string()));
  });
  ASSERT_EQ(CallMethod(u"Network.enable", "{}"), "{}");
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/b.html")));
  // The child frame's document is asked for before the page's load ends.
  for (const char* path : {"/b.html", "/c.html"}) {
    EXPECT_NE(std::find(requested.begin(), requested.end(), engine_->Url(path)), requested.end()) << path;
  }
}

}  // namespace
}  // namespace conformance
