// Host objects on the real engine: automation objects of the host reached by
// the page's scripts through the asynchronous and synchronous proxies.

#include <map>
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

// A host object: readable and writable properties kept in a map, methods
// that add, join and name their arguments' types, a property holding another
// object, and members that fail. It counts its calls and the calls that came
// on a thread other than the one that made it.
class TestObject final : public runtime::ComObject<IDispatch> {
 public:
  // Property ids start at 100, clear of the fixed member ids 1 to 6, so Invoke can tell the two
  // kinds apart by range.
  enum : DISPID { kAdd = 1, kJoin, kTypeOf, kChild, kFail, kBroken, kFirstProperty = 100 };

  // Takes the map by value so that the values can be moved out of it. Ids follow the map's sorted
  // order, not the order written by the caller: with Byte, Caption and Count first in that order,
  // Caption becomes 101 and its value sits at index 1. The constructing thread is recorded as the
  // one on which calls are expected.
  explicit TestObject(std::map<std::u16string, OleVariant> properties) : thread_(GetCurrentThreadId()) {
    for (auto& [name, value] : properties) {
      names_[name] = kFirstProperty + static_cast<DISPID>(values_.size());
      values_.push_back(std::move(value));
    }
  }

  // Counts calls to Invoke, refused ones included; looking up a name does not count.
  int calls() const { return calls_; }
  int callsOnOtherThreads() const { return callsOnOtherThreads_; }
  // Reads the stored value directly, without adding to the call count. An unknown name makes `at`
  // throw.
  const OleVariant& Property(const std::u16string& name) const { return values_.at(names_.at(name) - kFirstProperty); }
  // The object the Child property gives; made on first read.
  TestObject* child() const { return child_.Get(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
    *typeInfo = nullptr;
    return E_NOTIMPL;
  }
  // Resolves fixed members before properties, so a property called Add would be hidden by the
  // method. Every id is filled in even when some name is unknown, and one unknown name makes the
  // whole call return DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const std::map<std::u16string, DISPID> methods = {{u"Add", kAdd},       {u"Join", kJoin},
                                                             {u"TypeOf", kTypeOf}, {u"Child", kChild},
                                                             {u"Fail", kFail},     {u"Broken", kBroken}};
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const std::u16string name = names[i];
      auto method = methods.find(name);
      auto property = names_.find(name);
      ids[i] = method != methods.end() ? method->second : property != names_.end() ? property->second : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  // Handles properties by id range first, then Child, then the methods, and checks in each branch
  // that the flags ask for something that kind of member supports. The counters are updated before
  // any of this, so tests can use them to prove that a request did or did not arrive.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                 UINT*) override {
    ++calls_;
    if (GetCurrentThreadId() != thread_) ++callsOnOtherThreads_;
    // Arguments come last first.
    auto arg = [&](UINT i) { return OleVariant(params->rgvarg[params->cArgs - 1 - i]); };
    // The upper bound depends on how many properties were given: ten of them make 100 to 109
    // valid, and 110 falls through to the method checks.
    if (id >= kFirstProperty && id < kFirstProperty + static_cast<DISPID>(values_.size())) {
      OleVariant& value = values_[id - kFirstProperty];
      if (flags & DISPATCH_PROPERTYGET) return value.CopyTo(result);
      if (!(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
      // Automation passes the new value of a property as a single argument named
      // DISPID_PROPERTYPUT, so any other shape is refused.
      if (params->cArgs != 1 || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
        return DISP_E_PARAMNOTFOUND;
      }
      // The new value brings its own type with it, so a string property can become null or a
      // number.
      value = OleVariant(params->rgvarg[0]);
      return S_OK;
    }
    if (id == kChild) {
      if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
      // Created once and then kept, so each read gives the same object and a write made through
      // one proxy is visible through another.
      if (!child_) child_ = ComPtr<TestObject>(new TestObject({{u"Caption", OleVariant(String(u"child"))}}));
      // The cast selects the IDispatch form of the value, which makes the result a VT_DISPATCH.
      return OleVariant(static_cast<IDispatch*>(child_.Get())).CopyTo(result);
    }
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    switch (id) {
      case kAdd:
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        // Two 32-bit integers stay an integer, so Add(2, 3) gives 5 as VT_I4. Any other pair is
        // added as doubles, as in Add(2.5, 0.25), which gives 2.75.
        if (arg(0).Type() == VT_I4 && arg(1).Type() == VT_I4) return OleVariant(arg(0).ToInt32() + arg(1).ToInt32()).CopyTo(result);
        return OleVariant(arg(0).ToDouble() + arg(1).ToDouble()).CopyTo(result);
      case kJoin: {
        String joined;
        // Walks the arguments in the caller's order. For Join('a', 'b', 'c') the array holds c, b,
        // a, so arg(0) reads index 3 - 1 - 0 = 2, which is 'a', and the result is "a|b|c".
        for (UINT i = 0; i < params->cArgs; ++i) {
          if (i) joined += u'|';
          joined += arg(i).ToString();
        }
        return OleVariant(joined).CopyTo(result);
      }
      case kTypeOf:
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        // Returns the VARTYPE number itself, which lets a script see how its argument was
        // converted.
        return OleVariant(static_cast<std::int32_t>(arg(0).Type())).CopyTo(result);
      case kFail:
        // A failure with a description: the text travels in the EXCEPINFO, and DISP_E_EXCEPTION
        // tells the caller to look there.
        runtime::FillExcepInfo(info, E_FAIL, u"TestObject", u"the test object refuses");
        return DISP_E_EXCEPTION;
      case kBroken:
        // A failure with nothing but its code, the counterpart of the described one above.
        return E_ACCESSDENIED;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  DWORD thread_;
  std::map<std::u16string, DISPID> names_;
  // Indexed by id minus kFirstProperty. Entries are not added or removed after construction, so
  // the ids stay valid.
  std::vector<OleVariant> values_;
  // Holds one reference, so a child that nobody else holds has a reference count of 1, which the
  // release tests rely on.
  ComPtr<TestObject> child_;
  int calls_ = 0;
  int callsOnOtherThreads_ = 0;
};

// A value of a type OleVariant does not make by itself.
template <class Set>
OleVariant Typed(VARTYPE type, Set set) {
  // `set` must fill the union member that matches `type`, because nothing checks that the two
  // agree.
  VARIANT value;
  VariantInit(&value);
  value.vt = type;
  set(value);
  return OleVariant::Attach(&value);
}

// An object that is no automation object.
struct IPlain : IUnknown {
  static constexpr GUID IID = "{5C0F3D2E-9A41-4B7C-8E16-2F7D4A9B0C31}"_guid;
  using Inherited = IUnknown;
};
// Has a COM identity but does not implement IDispatch, so it serves as an object that has to be
// refused.
class PlainObject final : public runtime::ComObject<IPlain> {};

// Covers a spread of value types, including integers and floats of unusual width. Wide exceeds 32
// bits but stays below 2^53, so a JavaScript number can hold it exactly.
ComPtr<TestObject> MakeBridge(const char16_t* caption = u"hello") {
  return ComPtr<TestObject>(new TestObject({
      {u"Caption", OleVariant(String(caption))},
      {u"Count", OleVariant(std::int32_t{42})},
      {u"Ratio", OleVariant(2.5)},
      {u"Enabled", OleVariant(true)},
      {u"Nothing", OleVariant::Null()},
      {u"Empty", OleVariant()},
      {u"Small", Typed(VT_I2, [](VARIANT& v) { v.iVal = 7; })},
      {u"Byte", Typed(VT_UI1, [](VARIANT& v) { v.bVal = 200; })},
      {u"Single", Typed(VT_R4, [](VARIANT& v) { v.fltVal = 0.5f; })},
      {u"Wide", OleVariant(std::int64_t{10000000000})},
  }));
}

// Runs `body` as an async function in the page and waits for it to settle:
// "ok:" and its value as JSON, or "error:" and the message.
std::string Settle(ICoreWebView2* webView, const std::string& body) {
  // Clears the previous outcome before starting, so that an old one cannot be taken for this one.
  // The trailing 0 gives the evaluation a plain result at once, while the body goes on running and
  // leaves its outcome in window.__settled. A body that returns nothing ends as "ok:undefined".
  Evaluate(webView, "window.__settled = undefined; (async () => { " + body +
                   " })().then((v) => { window.__settled = 'ok:' + JSON.stringify(v); },"
                   " (e) => { window.__settled = 'error:' + (e && e.message); }); 0");
  std::string outcome;
  PumpUntil(
      [&] {
        // Reads null until the body has settled, and null is not a string, so polling goes on.
        // Parsing removes one layer of JSON quoting: a returned 'hello' ends up as ok:"hello",
        // with the inner quotes kept.
        const Json value = Json::parse(Evaluate(webView, "window.__settled === undefined ? null : window.__settled"),
                                       nullptr, false);
        if (value.is_string()) outcome = value.get<std::string>();
        return !outcome.empty();
      },
      15s);
  // The prefixes make a real outcome non-empty, so an empty string can only mean that the time ran
  // out.
  return outcome.empty() ? "unsettled" : outcome;
}

class HostObjects : public EngineConformance {
 protected:
  // The VARIANT borrows the caller's pointer and is not cleared, so the caller's reference count
  // is unchanged by this helper itself. Tests that compare RefCount with 1 depend on that.
  void AddBridge(const ComPtr<TestObject>& object, const char16_t* name = u"bridge") {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = object.Get();
    ASSERT_EQ(webView_->AddHostObjectToScript(name, &value), S_OK);
  }
};

// Each case reads `expression` after running `setup`, through each proxy.
struct ValueCase {
  const char* name;
  // Statements run before the read, with `b` bound to the proxy; may be empty.
  std::string setup;
  // May contain the marker "RESULT " at the place where the proxy's value is read. Without it, the
  // whole expression counts as the read.
  std::string expression;
  // The expected value as JSON.stringify writes it, so strings carry their quotes.
  std::string json;
};

// The numbers expected from TypeOf are VARTYPE values: 8 is VT_BSTR, 3 VT_I4, 5 VT_R8, 11 VT_BOOL,
// 1 VT_NULL, 0 VT_EMPTY and 9 VT_DISPATCH. The long string comes to 300000 + 1 separator + 1 =
// 300002 characters.
const ValueCase kValueCases[] = {
    {"a string property", "", "b.Caption", "\"hello\""},
    {"an integer property", "", "b.Count", "42"},
    {"a double property", "", "b.Ratio", "2.5"},
    {"a Boolean property", "", "b.Enabled", "true"},
    {"a null property", "", "b.Nothing", "null"},
    {"an empty property", "", "typeof (RESULT b.Empty)", "\"undefined\""},
    {"a 16-bit integer", "", "b.Small", "7"},
    {"an unsigned byte", "", "b.Byte", "200"},
    {"a 32-bit float", "", "b.Single", "0.5"},
    {"a 64-bit integer", "", "b.Wide", "10000000000"},
    {"a method adding integers", "", "b.Add(2, 3)", "5"},
    {"a method adding doubles", "", "b.Add(2.5, 0.25)", "2.75"},
    {"arguments in their order", "", "b.Join('a', 'b', 'c')", "\"a|b|c\""},
    {"a long string both ways", "", "(RESULT b.Join('x'.repeat(300000), 'y')).length", "300002"},
    {"a string argument", "", "b.TypeOf('x')", "8"},
    {"an integer argument", "", "b.TypeOf(1)", "3"},
    {"a double argument", "", "b.TypeOf(1.5)", "5"},
    {"a Boolean argument", "", "b.TypeOf(false)", "11"},
    {"a null argument", "", "b.TypeOf(null)", "1"},
    {"an undefined argument", "", "b.TypeOf(undefined)", "0"},
    {"a host object argument", "", "b.TypeOf(b)", "9"},
    {"a string written", "b.Caption = 'written'", "b.Caption", "\"written\""},
    {"a number written", "b.Count = 7", "b.Count", "7"},
    {"a Boolean written", "b.Enabled = false", "b.Enabled", "false"},
    {"null written", "b.Caption = null", "b.Caption", "null"},
};

TEST_F(HostObjects, PropertiesAndMethodsThroughBothProxies) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  struct Proxy {
    const char* name;
    const char* root;
    const char* read;  // put before each read
  };
  for (const Proxy& proxy : {Proxy{"async", "chrome.webview.hostObjects.bridge", "await "},
                             Proxy{"sync", "chrome.webview.hostObjects.sync.bridge", ""}}) {
    for (const ValueCase& c : kValueCases) {
      SCOPED_TRACE(std::string(proxy.name) + ": " + c.name);
      // A new object for each case undoes earlier writes and starts the call count at zero. Adding
      // it under the same name replaces the previous one.
      ComPtr<TestObject> bridge = MakeBridge();
      AddBridge(bridge);
      std::string expression = c.expression;
      // The marker is seven characters long, including its space. "typeof (RESULT b.Empty)"
      // becomes "typeof (await b.Empty)" for the async proxy and "typeof (b.Empty)" for the sync
      // one. With the await in front of typeof instead, the type of the unresolved proxy would be
      // measured.
      if (const auto at = expression.find("RESULT "); at != std::string::npos) {
        expression.replace(at, 7, proxy.read);
      } else {
        // The parentheses make the await cover the whole expression.
        expression = proxy.read + ("(" + expression + ")");
      }
      EXPECT_EQ(Settle(webView_.Get(), "const b = " + std::string(proxy.root) + "; " + c.setup + "; return " + expression),
                "ok:" + c.json);
      // Shows that the answer came from this case's object and not from a value left over from an
      // earlier one.
      EXPECT_GT(bridge->calls(), 0);
      EXPECT_EQ(bridge->callsOnOtherThreads(), 0) << "Invoke ran off the creating thread";
    }
  }
}

TEST_F(HostObjects, WritesReachTheHostObject) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);
  // The asynchronous write is sent at once: the read after it sees it.
  EXPECT_EQ(Settle(webView_.Get(), "const b = chrome.webview.hostObjects.bridge; b.Caption = 'async'; "
                                   "return await b.Count"),
            "ok:42");
  // Checks the type as well as the text, since ToString alone would not show that the value was
  // stored as a string.
  EXPECT_EQ(bridge->Property(u"Caption").Type(), VT_BSTR);
  EXPECT_EQ(bridge->Property(u"Caption").ToString(), u"async");
  // The synchronous write has taken effect when the statement ends.
  EXPECT_EQ(Evaluate(webView_.Get(), "chrome.webview.hostObjects.sync.bridge.Ratio = 0.5; 1"), "1");
  EXPECT_EQ(bridge->Property(u"Ratio").Type(), VT_R8);
  // 0.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(bridge->Property(u"Ratio").ToDouble(), 0.5);
}

TEST_F(HostObjects, AnObjectAPropertyGivesIsAProxyOfTheSameKind) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);
  struct Case {
    const char* name;
    std::string body;
    std::string outcome;
  };
  // The order matters, because the cases share one bridge and therefore one child. The sync read
  // expects "a", which the async write before it left behind, and the sync write then leaves the
  // "s" checked after the loop.
  const Case cases[] = {
      {"async read", "const child = await chrome.webview.hostObjects.bridge.Child; return await child.Caption",
       "ok:\"child\""},
      {"async write", "const child = await chrome.webview.hostObjects.bridge.Child; child.Caption = 'a'; "
                      "return await child.Caption", "ok:\"a\""},
      {"async passed back", "const b = chrome.webview.hostObjects.bridge; return await b.TypeOf(await b.Child)",
       "ok:9"},
      {"sync read", "return chrome.webview.hostObjects.sync.bridge.Child.Caption", "ok:\"a\""},
      {"sync write", "const child = chrome.webview.hostObjects.sync.bridge.Child; child.Caption = 's'; "
                     "return child.Caption", "ok:\"s\""},
      {"sync child is no promise", "return typeof chrome.webview.hostObjects.sync.bridge.Child.then", "ok:\"undefined\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Settle(webView_.Get(), c.body), c.outcome);
  }
  // The child exists only once a script has read the property, so this guards the dereferences
  // that follow.
  ASSERT_TRUE(bridge->child());
  EXPECT_EQ(bridge->child()->Property(u"Caption").ToString(), u"s");
  EXPECT_EQ(bridge->child()->callsOnOtherThreads(), 0);
}

TEST_F(HostObjects, FailuresRejectOrThrowWithTheirMessage) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);
  struct Case {
    const char* name;
    std::string expression;  // on `h`, the proxies' root
    std::string message;
  };
  // 0x80020006 is DISP_E_UNKNOWNNAME, which the object's name lookup returns, and 0x80070005 is
  // the E_ACCESSDENIED from Broken. Where the object supplies a description, the script must see
  // that text.
  const Case cases[] = {
      {"an unknown member", "h.bridge.Nope", "0x80020006"},
      {"an unknown method", "h.bridge.Nope(1)", "0x80020006"},
      {"a described failure", "h.bridge.Fail()", "the test object refuses"},
      {"a failure code", "h.bridge.Broken()", "0x80070005"},
      {"an unknown object", "h.nobody.Caption", "no host object is named 'nobody'"},
      {"a value a host object cannot take", "h.bridge.TypeOf({})", "host objects"},
  };
  struct Proxy {
    const char* name;
    const char* root;
    const char* read;
  };
  for (const Proxy& proxy : {Proxy{"async", "chrome.webview.hostObjects", "await "},
                             Proxy{"sync", "chrome.webview.hostObjects.sync", ""}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(proxy.name) + ": " + c.name);
      const std::string outcome =
          Settle(webView_.Get(), "const h = " + std::string(proxy.root) + "; return " + proxy.read + c.expression);
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. It keeps a successful result that happens to contain the message from passing.
      EXPECT_EQ(outcome.rfind("error:", 0), 0u) << outcome;
      EXPECT_NE(outcome.find(c.message), std::string::npos) << outcome;
    }
  }
}

TEST_F(HostObjects, AddingTheNameAgainReplacesAndRemovingHidesTheObject) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ComPtr<TestObject> first = MakeBridge(u"first");
  ComPtr<TestObject> second = MakeBridge(u"second");
  AddBridge(first);
  EXPECT_EQ(Evaluate(webView_.Get(), "chrome.webview.hostObjects.sync.bridge.Caption"), "\"first\"");
  AddBridge(second);
  // The one reference left is the test's own `first`, so the engine must have released the object
  // by the time the replacing call returned.
  EXPECT_EQ(first->RefCount(), 1u) << "the replaced object is still held";
  EXPECT_EQ(Evaluate(webView_.Get(), "chrome.webview.hostObjects.sync.bridge.Caption"), "\"second\"");
  EXPECT_EQ(Settle(webView_.Get(), "return await chrome.webview.hostObjects.bridge.Caption"), "ok:\"second\"");

  ASSERT_EQ(webView_->RemoveHostObjectFromScript(u"bridge"), S_OK);
  EXPECT_EQ(second->RefCount(), 1u) << "the removed object is still held";
  // Taken after the successful reads, so that the comparison below shows whether a read after
  // removal still reached the object.
  const int calls = second->calls();
  EXPECT_EQ(Settle(webView_.Get(), "return await chrome.webview.hostObjects.bridge.Caption"),
            "error:no host object is named 'bridge'");
  // The sync proxy throws where the async one rejects. The catch block's last expression becomes
  // the script's value, hence the quotes around the message.
  EXPECT_EQ(Evaluate(webView_.Get(), "try { chrome.webview.hostObjects.sync.bridge.Caption } catch (e) { e.message }"),
            "\"no host object is named 'bridge'\"");
  EXPECT_EQ(second->calls(), calls);

  // The name is already gone, so this second removal shows that removing an unregistered name
  // counts as success, whereas a null name is refused.
  EXPECT_EQ(webView_->RemoveHostObjectFromScript(u"bridge"), S_OK) << "an unknown name";
  EXPECT_EQ(webView_->RemoveHostObjectFromScript(nullptr), E_INVALIDARG);
}

// A host may free what it handed out together with the object it removes:
// nothing reached through that object is held or reachable afterwards.
TEST_F(HostObjects, RemovingANameReleasesWhatWasReachedThroughIt) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);
  // Storing the proxy on `window` keeps it reachable in the page, so the release checked below
  // cannot come from the script dropping it.
  EXPECT_EQ(Settle(webView_.Get(), "window.kept = await chrome.webview.hostObjects.bridge.Child; "
                                   "return await window.kept.Caption"),
            "ok:\"child\"");
  ASSERT_TRUE(bridge->child());
  // One reference is the bridge's own. More than one proves that the engine holds the child,
  // without which the later drop to 1 would show nothing.
  ASSERT_GT(bridge->child()->RefCount(), 1u);

  ASSERT_EQ(webView_->RemoveHostObjectFromScript(u"bridge"), S_OK);
  // The remaining reference is the bridge's child_ field.
  EXPECT_EQ(bridge->child()->RefCount(), 1u) << "an object reached through the removed one is still held";
  const int calls = bridge->child()->calls();
  // The page still has its proxy, but using it must give an error of its own, different from the
  // one for an unknown name, and must not reach the child.
  EXPECT_EQ(Settle(webView_.Get(), "return await window.kept.Caption"),
            "error:the host object is no longer available");
  EXPECT_EQ(bridge->child()->calls(), calls);
}

TEST_F(HostObjects, ANewDocumentReachesTheObjectAndReleasesWhatTheOldOneHeld) {
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);  // before any document of the site
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  EXPECT_EQ(Settle(webView_.Get(), "window.kept = await chrome.webview.hostObjects.bridge.Child; "
                                   "return await window.kept.Caption"),
            "ok:\"child\"");
  ASSERT_TRUE(bridge->child());
  EXPECT_GT(bridge->child()->RefCount(), 1u) << "the page's object is not held";

  ASSERT_TRUE(NavigateAndWait(engine_->Url("/untitled.html")));
  // There is no extra pumping here, so the old document's references must be gone by the time the
  // new page's navigation has completed.
  EXPECT_EQ(bridge->child()->RefCount(), 1u) << "the old document's object is still held";
  // The object is not added again: one registration has to serve the next document too.
  EXPECT_EQ(Settle(webView_.Get(), "return await chrome.webview.hostObjects.bridge.Caption"), "ok:\"hello\"");
  EXPECT_EQ(Evaluate(webView_.Get(), "chrome.webview.hostObjects.sync.bridge.Add(40, 2)"), "42");
  // A data: document has an opaque origin, unlike the served pages, and the proxies must work
  // there as well.
  ASSERT_TRUE(NavigateAndWait("data:text/html,<p>data</p>"));
  EXPECT_EQ(Evaluate(webView_.Get(), "chrome.webview.hostObjects.sync.bridge.Caption"), "\"hello\"");
}

TEST_F(HostObjects, BadArgumentsAreRefused) {
  ComPtr<TestObject> object = MakeBridge();
  ComPtr<PlainObject> plain(new PlainObject());
  // Names what goes into the VARIANT, so that the table can stay plain data and the switch below
  // can build the value.
  enum Value { kDispatch, kNullDispatch, kNumber, kNullUnknown, kPlainUnknown, kDispatchAsUnknown };
  struct Case {
    const char* name;
    const char16_t* objectName;
    Value value;
    bool nullVariant;
    HRESULT expected;
  };
  // The bad names come with a valid object, and the bad values with a valid name, so each refusal
  // has one possible cause. The last case is the accepted one: a VT_UNKNOWN is fine as long as the
  // object behind it answers for IDispatch.
  const Case cases[] = {
      {"a null name", nullptr, kDispatch, false, E_INVALIDARG},
      {"an empty name", u"", kDispatch, false, E_INVALIDARG},
      {"a number", u"x", kNumber, false, E_INVALIDARG},
      {"a null dispatch", u"x", kNullDispatch, false, E_INVALIDARG},
      {"a null unknown", u"x", kNullUnknown, false, E_INVALIDARG},
      {"an unknown without IDispatch", u"x", kPlainUnknown, false, E_INVALIDARG},
      {"a null VARIANT", u"x", kDispatch, true, E_POINTER},
      {"an unknown answering IDispatch", u"x", kDispatchAsUnknown, false, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT value;
    VariantInit(&value);
    switch (c.value) {
      // These pointers are borrowed from the objects above, so the VARIANT is not cleared after
      // the call.
      case kDispatch: value.vt = VT_DISPATCH; value.pdispVal = object.Get(); break;
      case kNullDispatch: value.vt = VT_DISPATCH; value.pdispVal = nullptr; break;
      case kNumber: value.vt = VT_I4; value.lVal = 1; break;
      case kNullUnknown: value.vt = VT_UNKNOWN; value.punkVal = nullptr; break;
      case kPlainUnknown: value.vt = VT_UNKNOWN; value.punkVal = plain.Get(); break;
      case kDispatchAsUnknown: value.vt = VT_UNKNOWN; value.punkVal = object.Get(); break;
    }
    // For the null VARIANT case the prepared value is ignored and a null pointer is passed in its
    // place.
    EXPECT_EQ(webView_->AddHostObjectToScript(c.objectName, c.nullVariant ? nullptr : &value), c.expected);
  }
  // Only the test's own reference may remain after the refusal.
  EXPECT_EQ(plain->RefCount(), 1u) << "a refused object is held";
}

TEST_F(HostObjects, TheReservedAddressAnswersOnlyTheTopDocumentsProxies) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/b.html")));  // with a same-origin frame
  ComPtr<TestObject> bridge = MakeBridge();
  AddBridge(bridge);
  // The inner quotes belong to the JavaScript literal, since this text is pasted straight into the
  // scripts.
  const std::string address = "'https://host-objects.vuv.invalid/call'";
  struct Case {
    const char* name;
    std::string body;  // gives the HTTP status the page saw
    std::string outcome;
  };
  // Requests made by hand instead of through the proxies: an unknown name or id and another path
  // give 404, and a call from the frame gives 403. The frame cases try to write 'framed' to the
  // real bridge, so a call that got through would show both in Caption and in the call count.
  const Case cases[] = {
      {"fetch for an unknown object",
       "return (await fetch(" + address +
           ", {method: 'POST', body: JSON.stringify({target: {name: 'nobody'}, kind: 'get', member: 'Caption'})}))"
           ".status",
       "ok:404"},
      {"fetch for an object never handed out",
       "return (await fetch(" + address +
           ", {method: 'POST', body: JSON.stringify({target: {id: 12345}, kind: 'get', member: 'Caption'})})).status",
       "ok:404"},
      {"fetch of another address there", "return (await fetch('https://host-objects.vuv.invalid/elsewhere')).status",
       "ok:404"},
      {"sync XHR for an unknown object",
       "const x = new XMLHttpRequest(); x.open('POST', " + address +
           ", false); x.send(JSON.stringify({target: {name: 'nobody'}, kind: 'get', member: 'Caption'})); "
           "return x.status",
       "ok:404"},
      {"XHR from a frame for a known object",
       "const w = document.querySelector('iframe').contentWindow; const x = new w.XMLHttpRequest(); "
       "x.open('POST', " + address + ", false); "
       "x.send(JSON.stringify({target: {name: 'bridge'}, kind: 'set', member: 'Caption', args: ['framed']})); "
       "return x.status",
       "ok:403"},
      {"the binding from a frame",
       "const w = document.querySelector('iframe').contentWindow; "
       "w.__vuvEngineHostObject(JSON.stringify({target: {name: 'bridge'}, kind: 'set', member: 'Caption', "
       "args: ['framed']})); return 0",
       "ok:0"},
  };
  // The last body returns 0 whatever the binding does, so its outcome shows only that the call did
  // not throw. Whether the write was ignored is settled by the Caption read and the count after
  // the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Settle(webView_.Get(), c.body), c.outcome);
  }
  // Optional chaining gives undefined if any link is absent, so this holds whether the frame lacks
  // hostObjects or the whole chrome.webview.
  EXPECT_EQ(Evaluate(webView_.Get(), "typeof document.querySelector('iframe').contentWindow.chrome?.webview?.hostObjects"),
            "\"undefined\"");
  // The page's own call comes after the frame's binding call: only it reaches the object.
  EXPECT_EQ(Settle(webView_.Get(), "return await chrome.webview.hostObjects.bridge.Caption"), "ok:\"hello\"");
  // The single call is the Caption read just above.
  EXPECT_EQ(bridge->calls(), 1) << "a request that was not the top document's proxies reached the object";

  // A document sent there is not served either: it fails after NavigationStarting.
  const std::size_t before = events_.size();
  ASSERT_EQ(webView_->Navigate(u"https://host-objects.vuv.invalid/call"), S_OK);
  ASSERT_TRUE(WaitForCompleted(before));
  EXPECT_GE(IndexOf("NavigationStarting", before), 0);
  // Any detail other than "ok" will do, so the test does not depend on which error status is
  // reported.
  EXPECT_NE(events_[IndexOf("NavigationCompleted", before)].detail, "ok");
  // Still the same single call, so the navigation did not reach the object either.
  EXPECT_EQ(bridge->calls(), 1);
}

}  // namespace
}  // namespace conformance
