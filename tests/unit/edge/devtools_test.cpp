// The DevTools protocol through the back end and the fake engine: method
// calls, subscriptions and the domains they enable, the console capture of
// every initialization, and the console parsers over a table of JSON texts.

#include <optional>
#include <string>
#include <vector>

#include "edge/devtools/console_messages.h"
#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

// Drives a started browser against the fake engine and compares what the engine logged as protocol
// calls with what the browser handed to its handlers: completions, subscribed events and console
// entries. Calls can be read from the log at once, while completions come through the message
// queue, so tests pump before reading them; raised events are read straight after the raise.
// Start-up issues two protocol calls of its own, so tests that list their own calls clear the log
// first. The last two tests need no browser: they feed JSON texts to the console parsers and
// compare the entries field by field.
constexpr const char* kCallMethod = "ICoreWebView2_2::CallDevToolsProtocolMethod";

// "Method {params}" for each method call the engine was asked for.
std::vector<std::string> MethodCalls(const fake_engine::Engine& engine) {
  std::vector<std::string> calls;
  for (const fake_engine::Call& call : engine.CallsNamed(kCallMethod)) {
    calls.push_back(call.args.at(0) + " " + call.args.at(1));
  }
  return calls;
}

struct Reported {
  std::string name;
  std::string json;
  // Lets EXPECT_EQ compare whole vectors, so a missing, extra or reordered report fails as well as
  // a wrong one.
  bool operator==(const Reported&) const = default;
};

class DevTools : public EdgeTest {
 protected:
  // A started browser whose DevTools and console events are recorded from
  // the start on.
  TVuvWebBrowser* Started() {
    TForm* form = NewForm();
    TVuvWebBrowser* browser = NewBrowser(form);
    // The handlers go in before SetParent, which starts the engine on the shown form. Attached
    // later, they could miss the completions of the start-up's own Log.enable and Runtime.enable.
    browser->OnDevToolsMethodCompleted = [this](TObject*, const String& AName, const String& AJSON) {
      completed.push_back({runtime::ToUtf8(AName), runtime::ToUtf8(AJSON)});
    };
    browser->OnDevToolsSubscribedEvent = [this](TObject*, const String& AName, const String& AJSON) {
      events.push_back({runtime::ToUtf8(AName), runtime::ToUtf8(AJSON)});
    };
    browser->OnGetConsoleMessage = [this](TObject*, const TVuvWebBrowserLogEntry& AEntry) {
      console.push_back(AEntry);
    };
    browser->SetBounds(10, 20, 400, 300);
    browser->SetParent(form);
    // Waits for the view and the end of initialization, not for the two enable completions, which
    // may still be queued on return. A test that needs an empty `completed` has to pump until it
    // holds two and then clear it.
    EXPECT_TRUE(WaitStarted(BackEndOf(browser)));
    return browser;
  }

  // Looks up the newest view on each call and gives the caller no reference of its own, so ask
  // again after the window is re-created instead of keeping the result.
  fake_engine::WebView& View() { return *engine.LastWebView().Get(); }

  // Filled by the handlers through `this`. TearDown frees the browsers and pumps the remaining
  // completions while these vectors still exist, so a late report has somewhere to go.
  std::vector<Reported> completed;
  std::vector<Reported> events;
  std::vector<TVuvWebBrowserLogEntry> console;
};

TEST_F(DevTools, EveryInitializationEnablesAndReportsTheConsoleDomains) {
  TVuvWebBrowser* browser = Started();
  EXPECT_EQ(MethodCalls(engine), (std::vector<std::string>{"Log.enable {}", "Runtime.enable {}"}));
  ASSERT_TRUE(PumpUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed, (std::vector<Reported>{{"Log.enable", "{}"}, {"Runtime.enable", "{}"}}));

  // A new engine after the window's re-creation: the capture starts again.
  completed.clear();
  // Without this the log would hold four calls after the restart, the first start's two included,
  // and the comparison with two would fail.
  engine.ClearCalls();
  browser->RecreateWnd();
  ASSERT_TRUE(WaitStarted(BackEndOf(browser)));
  ASSERT_TRUE(PumpUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(MethodCalls(engine), (std::vector<std::string>{"Log.enable {}", "Runtime.enable {}"}));
}

TEST_F(DevTools, SubscribingEnablesTheEventsDomainOnlyWhenItIsNotTheEnableMethod) {
  struct Case {
    const char* eventName;
    std::vector<std::string> calls;
  };
  // The domain is the text before the dot: "Network.requestWillBeSent" gives "Network.enable".
  // With no dot the whole name is the domain, as for "Inspector"; with nothing before the dot no
  // call is made. "Page.enable" is itself the enable method, so subscribing to it sends nothing
  // extra.
  const Case cases[] = {
      {"Network.requestWillBeSent", {"Network.enable {}"}},
      {"Page.enable", {}},
      {"Inspector", {"Inspector.enable {}"}},
      {".detached", {}},  // no domain
  };
  TVuvWebBrowser* browser = Started();
  for (const Case& c : cases) {
    engine.ClearCalls();
    browser->SubscribeDevtools(runtime::FromUtf8(c.eventName));
    EXPECT_EQ(MethodCalls(engine), c.calls) << c.eventName;
  }
}

TEST_F(DevTools, SubscribedEventsArriveOncePerSubscriptionWithTheirJson) {
  TVuvWebBrowser* browser = Started();
  browser->SubscribeDevtools(u"Network.requestWillBeSent");
  View().RaiseDevToolsProtocolEvent("Network.requestWillBeSent", R"({"requestId":"1"})");
  EXPECT_EQ(events, (std::vector<Reported>{{"Network.requestWillBeSent", R"({"requestId":"1"})"}}));

  browser->SubscribeDevtools(u"Network.requestWillBeSent");
  events.clear();
  View().RaiseDevToolsProtocolEvent("Network.requestWillBeSent", "{}");
  // Subscriptions are not merged by name: after the second one, a single raise is delivered twice.
  EXPECT_EQ(events.size(), 2u);

  // A failing getter reports empty JSON, and the engine hears the failure.
  events.clear();
  // The failure is not limited to one time, so both subscriptions meet it and the single raise
  // yields two reports with empty JSON.
  engine.FailCall("ICoreWebView2DevToolsProtocolEventReceivedEventArgs::get_ParameterObjectAsJson", E_FAIL);
  View().RaiseDevToolsProtocolEvent("Network.requestWillBeSent", "{}");
  EXPECT_EQ(events, (std::vector<Reported>{{"Network.requestWillBeSent", ""}, {"Network.requestWillBeSent", ""}}));
}

TEST_F(DevTools, MethodCallsSendEmptyParametersAsAnEmptyObjectAndReportFailuresToo) {
  engine.TeachDevToolsMethod("Browser.getVersion", R"({"product":"x"})");
  engine.TeachDevToolsMethod("Nope.nothing", R"({"code":-32601})", E_FAIL);
  TVuvWebBrowser* browser = Started();
  // The start-up's two completions must be in before the clear below; arriving later, they would
  // be counted among this test's own two.
  ASSERT_TRUE(PumpUntil([&] { return completed.size() == 2; }));
  engine.ClearCalls();
  completed.clear();
  browser->CallDevToolsProtocolMethod(u"Browser.getVersion", u"");
  browser->CallDevToolsProtocolMethod(u"Nope.nothing", uR"({"a":1})");
  EXPECT_EQ(MethodCalls(engine), (std::vector<std::string>{"Browser.getVersion {}", R"(Nope.nothing {"a":1})"}));
  ASSERT_TRUE(PumpUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed, (std::vector<Reported>{{"Browser.getVersion", R"({"product":"x"})"},
                                              {"Nope.nothing", R"({"code":-32601})"}}));
}

// Both calls accept a full event name and cut it to its domain, so "Fetch.requestPaused" becomes
// "Fetch.enable" with the given parameters passed on unchanged. The empty name adds no entry,
// which leaves two calls out of three requests.
TEST_F(DevTools, DisablingNamesTheDomainAndNothingWithoutAName) {
  TVuvWebBrowser* browser = Started();
  auto edge = ComPtr<IVuvCustomWebBrowser>(browser->WebBrowser()).As<IVuvCustomWebBrowserEdge>();
  ASSERT_TRUE(edge);
  engine.ClearCalls();
  edge->DisableDevToolsDomain(u"Network.requestWillBeSent");
  edge->DisableDevToolsDomain(u"");
  edge->EnableDevToolsDomain(u"Fetch.requestPaused", uR"({"patterns":[]})");
  EXPECT_EQ(MethodCalls(engine),
            (std::vector<std::string>{"Network.disable {}", R"(Fetch.enable {"patterns":[]})"}));
}

TEST_F(DevTools, WithoutTheSecondWebViewVersionNothingIsCalled) {
  // Set before the start, so the back end never obtains the second version. The log is not cleared
  // afterwards, so the zero count below also covers the console capture's enable calls, and
  // start-up must still succeed without them.
  engine.FailQueryInterface(ICoreWebView2_2::IID);
  TVuvWebBrowser* browser = Started();
  browser->CallDevToolsProtocolMethod(u"Browser.getVersion", u"");
  PumpPending();
  EXPECT_EQ(engine.CallCount(kCallMethod), 0u);
  EXPECT_TRUE(completed.empty());
}

TEST_F(DevTools, ConsoleEventsOfThePageBecomeLogEntries) {
  Started();
  View().RaiseDevToolsProtocolEvent("Runtime.consoleAPICalled",
                                    R"({"type":"log","args":[{"type":"string","value":"a"},{"value":1}]})");
  View().RaiseDevToolsProtocolEvent("Runtime.consoleAPICalled", R"({"type":"table","args":[{"value":"t"}]})");
  View().RaiseDevToolsProtocolEvent("Log.entryAdded", "not json");
  // Three events give two entries: the "table" call is dropped, while the unreadable Log event
  // still counts.
  ASSERT_EQ(console.size(), 2u);
  EXPECT_EQ(console[0].Level, lslVerbose);
  EXPECT_EQ(console[0].Text, u"a");
  EXPECT_EQ(console[1].Level, lslUnknown) << "an unreadable Log entry is still reported, with starting values";
  EXPECT_EQ(console[1].Text, u"");
  EXPECT_TRUE(events.empty()) << "the capture's own events are not the host's";
}

// --- the parsers -----------------------------------------------------------------

struct ConsoleCase {
  const char* name;
  const char* json;
  std::optional<TVuvWebBrowserLogSeverityLevel> level;  // none: no entry
  // Null where no entry is expected; the loop moves on before reading it.
  const char16_t* text;
};

// The two parsers differ on bad input: this one returns no entry for an unknown type or unreadable
// JSON, and the type is matched case-sensitively. A known type gives an entry even when no
// argument has a value, with empty text. Numbers and Booleans become text, so 12.5 gives "12.5".
TEST(ConsoleMessages, ConsoleApiCallsTakeTheirLevelAndTheFirstArgumentWithAValue) {
  const ConsoleCase cases[] = {
      {"log, string then number", R"({"type":"log","args":[{"value":"a"},{"value":1}]})", lslVerbose, u"a"},
      {"debug", R"({"type":"debug","args":[{"value":"d"}]})", lslVerbose, u"d"},
      {"info, a number", R"({"type":"info","args":[{"value":12.5}]})", lslInfo, u"12.5"},
      {"warning, a Boolean", R"({"type":"warning","args":[{"value":true}]})", lslWarning, u"true"},
      {"error, an object only", R"({"type":"error","args":[{"type":"object","objectId":"1"}]})", lslError, u""},
      {"error, object skipped", R"({"type":"error","args":[{"objectId":"1"},{"value":"b"}]})", lslError, u"b"},
      {"null value", R"({"type":"log","args":[{"value":null}]})", lslVerbose, u""},
      {"no args", R"({"type":"log"})", lslVerbose, u""},
      {"args not an array", R"({"type":"log","args":{"value":"x"}})", lslVerbose, u""},
      {"type in other case", R"({"type":"LOG","args":[{"value":"a"}]})", std::nullopt, nullptr},
      {"table", R"({"type":"table","args":[{"value":"a"}]})", std::nullopt, nullptr},
      {"no type", R"({"args":[{"value":"a"}]})", std::nullopt, nullptr},
      {"not JSON", "{", std::nullopt, nullptr},
      {"an array", "[]", std::nullopt, nullptr},
  };
  for (const ConsoleCase& c : cases) {
    const auto entry = ParseConsoleAPICalled(runtime::FromUtf8(c.json));
    // Must be an ASSERT: it ends the test on a mismatch, so `*c.level` below is not read from an
    // empty optional.
    ASSERT_EQ(entry.has_value(), c.level.has_value()) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->Level, *c.level) << c.name;
    EXPECT_EQ(entry->Text, String(c.text)) << c.name;
    // This parser leaves address, line and time at their starting values; -1 stands for no line
    // number.
    EXPECT_EQ(entry->Url, u"") << c.name;
    EXPECT_EQ(entry->LineNumber, -1) << c.name;
    EXPECT_EQ(entry->TimeStamp, 0) << c.name;
  }
}

// The result is a plain entry, not an optional, so bad input shows up as lslUnknown with empty
// strings. Level is read inside "entry": the "no entry" case has "error" at the top level and
// still gives lslUnknown. An unknown level keeps its text, as "loud" with "x" shows.
TEST(ConsoleMessages, LogEntriesAlwaysReportWithLevelTextAndAddress) {
  struct LogCase {
    const char* name;
    const char* json;
    TVuvWebBrowserLogSeverityLevel level;
    const char16_t* text;
    const char16_t* url;
  };
  const LogCase cases[] = {
      {"verbose", R"({"entry":{"level":"verbose","text":"hi","url":"http://site/a"}})", lslVerbose, u"hi",
       u"http://site/a"},
      {"info", R"({"entry":{"level":"info","text":"i"}})", lslInfo, u"i", u""},
      {"warning", R"({"entry":{"level":"warning"}})", lslWarning, u"", u""},
      {"error", R"({"entry":{"level":"error","text":"e","url":"u"}})", lslError, u"e", u"u"},
      {"unknown level", R"({"entry":{"level":"loud","text":"x"}})", lslUnknown, u"x", u""},
      {"no entry", R"({"level":"error"})", lslUnknown, u"", u""},
      {"not JSON", "}", lslUnknown, u"", u""},
  };
  for (const LogCase& c : cases) {
    const TVuvWebBrowserLogEntry entry = ParseLogEntryAdded(runtime::FromUtf8(c.json));
    EXPECT_EQ(entry.Level, c.level) << c.name;
    EXPECT_EQ(entry.Text, String(c.text)) << c.name;
    EXPECT_EQ(entry.Url, String(c.url)) << c.name;
    EXPECT_EQ(entry.LineNumber, -1) << c.name;
    EXPECT_EQ(entry.TimeStamp, 0) << c.name;
  }
}

}  // namespace
}  // namespace edge_test
