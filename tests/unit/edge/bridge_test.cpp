// Host objects for page scripts: the built-in "bridge" carrying messages to
// OnBeforeNavigate, and the application's bridges with their ownership.

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/com/automation.h"
#include "tests/unit/edge/edge_fixture.h"

// An application's bridge object that tells when it is freed.
class TTestBridgeObject : public TPersistent {
  VUV_CLASS(TTestBridgeObject, TPersistent)

 public:
  explicit TTestBridgeObject(bool* freed) : FFreed(freed) {}
  ~TTestBridgeObject() override {
    if (FFreed) *FFreed = true;
  }
  String GetObjectMessage() const { return FObjectMessage; }
  void SetObjectMessage(const String& AValue) { FObjectMessage = AValue; }

 private:
  bool* FFreed;
  String FObjectMessage;
};

VUV_REGISTER_CLASS(TTestBridgeObject) {
  c.Property(u"ObjectMessage", &TTestBridgeObject::GetObjectMessage, &TTestBridgeObject::SetObjectMessage);
}

namespace edge_test {
namespace {

// Page script's `obj.ObjectMessage = text`, as the engine performs it.
HRESULT WriteObjectMessage(IDispatch* object, const String& text) {
  String name = u"ObjectMessage";
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(GUID{}, names, 1, 0, &id); FAILED(hr)) return hr;
  VARIANT value{};
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text.c_str());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  const HRESULT hr = object->Invoke(id, GUID{}, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  SysFreeString(value.bstrVal);
  return hr;
}

using Bridge = EdgeTest;

TEST_F(Bridge, TheBuiltInBridgeIsPublishedBeforeTheEventsAndItsMessagesArriveAsNavigationStarts) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  ComPtr<fake_engine::WebView> webView = engine.LastWebView();
  ASSERT_EQ(webView->hostObjects, std::vector<std::string>{"bridge"});
  IDispatch* bridge = webView->hostObjectValues.at("bridge");
  ASSERT_NE(bridge, nullptr);
  const std::vector<std::string> calls = Names();
  const auto published = std::find(calls.begin(), calls.end(), "ICoreWebView2::AddHostObjectToScript");
  const auto firstEvent = std::find(calls.begin(), calls.end(), kUnversionedRegistrations.front());
  EXPECT_LT(published, firstEvent) << "published before the events are attached";

  std::vector<String> seen;
  browser->OnBeforeNavigate = [&](TObject* Sender, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
    EXPECT_EQ(Sender, browser);
    seen.push_back(Params.URL);
    Params.Cancel = true;  // nothing to cancel: no effect
  };
  const std::size_t navigations = Names("::Navigate").size();
  EXPECT_EQ(WriteObjectMessage(bridge, u"hello"), S_OK);
  EXPECT_EQ(seen, std::vector<String>{u"hello"});
  EXPECT_EQ(browser->GetURL(), u"hello");
  EXPECT_EQ(Names("::Navigate").size(), navigations) << "no navigation follows";
}

TEST_F(Bridge, InTheDesignerNoBridgeIsPublished) {
  TForm* form = NewForm(/*show=*/false);
  form->SetDesigning(true);
  form->Show();
  TVuvWebBrowser* browser = NewBrowser(form);
  browser->SetBounds(0, 0, 100, 100);
  browser->SetParent(form);
  ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
  EXPECT_TRUE(engine.LastWebView()->hostObjects.empty());
}

TEST_F(Bridge, ApplicationBridgesArePublishedReplacedAndFreed) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  ComPtr<fake_engine::WebView> webView = engine.LastWebView();
  bool firstFreed = false;
  bool secondFreed = false;
  bool otherFreed = false;

  // The same name twice: the first object goes, the second is published.
  browser->AddBridge(u"app", new TTestBridgeObject(&firstFreed));
  browser->AddBridge(u"app", new TTestBridgeObject(&secondFreed));
  EXPECT_TRUE(firstFreed);
  EXPECT_FALSE(secondFreed);
  ASSERT_NE(webView->hostObjectValues.at("app"), nullptr);
  EXPECT_EQ(WriteObjectMessage(webView->hostObjectValues.at("app"), u"to the object"), S_OK)
      << "the application's object is reached through its published properties";

  // A second name: both stay reachable; the first is no longer tracked.
  browser->AddBridge(u"other", new TTestBridgeObject(&otherFreed));
  EXPECT_EQ(webView->hostObjects, (std::vector<std::string>{"bridge", "app", "other"}));
  browser->RemoveBridge(u"app");
  EXPECT_EQ(webView->hostObjects, (std::vector<std::string>{"bridge", "other"}));
  EXPECT_FALSE(secondFreed) << "an untracked bridge is withdrawn, not freed";

  // Another spelling withdraws the engine's object of that exact name only.
  browser->RemoveBridge(u"OTHER");
  EXPECT_EQ(engine.LastCall("ICoreWebView2::RemoveHostObjectFromScript")->args.at(0), "OTHER");
  EXPECT_FALSE(otherFreed);
  browser->RemoveBridge(u"other");
  EXPECT_TRUE(otherFreed);
  EXPECT_EQ(webView->hostObjects, std::vector<std::string>{"bridge"});

  // Whatever is left goes with the engine.
  FreeNow(form);
  EXPECT_TRUE(secondFreed);
}

TEST_F(Bridge, BridgesDoNotOutliveTheEngine) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  bool freed = false;
  browser->AddBridge(u"app", new TTestBridgeObject(&freed));
  browser->DeInitialize();
  EXPECT_TRUE(freed);

  // Before the engine is up nothing is published, and nothing is remembered.
  TVuvWebBrowser* idle = NewBrowser(nullptr);
  bool kept = false;
  auto* object = new TTestBridgeObject(&kept);
  idle->AddBridge(u"early", object);
  idle->AddBridge(u"", object);
  idle->AddBridge(u"none", nullptr);
  EXPECT_FALSE(kept) << "an object that was not taken stays the application's";
  delete object;
}

}  // namespace
}  // namespace edge_test
