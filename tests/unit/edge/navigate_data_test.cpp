// Navigating with the host's own request: method, body and "Name=value"
// header lines.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"
#include "vcl/classes/strings.h"

namespace edge_test {
namespace {

using fake_engine::Engine;

// Calls are looked up by these exact "Interface::Method" names. The first test expects non-zero
// counts under all three, which is what gives the expected zero for SetHeader further down its
// meaning.
constexpr const char* kCreateRequest = "ICoreWebView2Environment2::CreateWebResourceRequest";
constexpr const char* kSetHeader = "ICoreWebView2HttpRequestHeaders::SetHeader";
constexpr const char* kNavigateWithRequest = "ICoreWebView2_2::NavigateWithWebResourceRequest";

using NavigateWithData = EdgeTest;

// Only the first "=" separates name from value: "X=a=b" must give "X" and "a=b", the trailing "=="
// of a token stays in the value, and "Empty=" still sends a header whose value is empty.
TEST_F(NavigateWithData, EachHeaderLineIsSplitAtItsFirstEqualsSign) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  struct Case {
    String line;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {u"Content-Type=text/plain", "Content-Type", "text/plain"},
      {u"X=a=b", "X", "a=b"},
      {u"X-Token=abc==", "X-Token", "abc=="},
      {u"Empty=", "Empty", ""},
  };
  auto* headers = new TStringList();
  for (const Case& c : cases) headers->Add(c.line);
  // Drops what start-up recorded, so the counts and the order below belong to this navigation
  // alone.
  engine.ClearCalls();

  browser->NavigateWithData(u"http://site/post", u"POST", u"a=1&b=2", headers);
  // The list stays the caller's: it is freed as soon as the call returns, so a back end that kept
  // it for later would use a dead object.
  headers->Free();

  ASSERT_EQ(engine.CallCount(kCreateRequest), 1u);
  // The body travels as an object and the fourth argument, the headers, is empty: they are added
  // afterwards, one SetHeader per line.
  EXPECT_EQ(engine.LastCall(kCreateRequest)->args,
            (std::vector<std::string>{"http://site/post", "POST", "object", ""}));
  std::vector<std::vector<std::string>> expected;
  for (const Case& c : cases) expected.push_back({c.name, c.value});
  std::vector<std::vector<std::string>> seen;
  for (const fake_engine::Call& call : engine.CallsNamed(kSetHeader)) seen.push_back(call.args);
  EXPECT_EQ(seen, expected);
  // The request goes out after its headers.
  const std::vector<std::string> names = Names();
  // base() of the reverse match points one past the last SetHeader, so a request found from there
  // on comes after every header.
  const auto lastHeader = std::find(names.rbegin(), names.rend(), kSetHeader).base();
  EXPECT_NE(std::find(lastHeader, names.end(), kNavigateWithRequest), names.end());
  EXPECT_EQ(engine.CallCount(kNavigateWithRequest), 1u);
}

TEST_F(NavigateWithData, WithoutHeadersTheRequestStillGoes) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  engine.ClearCalls();
  browser->NavigateWithData(u"http://site/get", u"GET", u"", nullptr);
  EXPECT_EQ(engine.CallCount(kSetHeader), 0u);
  EXPECT_EQ(engine.CallCount(kNavigateWithRequest), 1u);
}

TEST_F(NavigateWithData, NeedsTheSecondViewAndEnvironmentVersions) {
  struct Case {
    const char* name;
    GUID lacked;
  };
  const Case cases[] = {
      {"a view without the second version", ICoreWebView2_2::IID},
      {"an environment without the second version", ICoreWebView2Environment2::IID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The interface is refused before the browser starts, so the back end cannot have obtained it
    // during start-up either.
    Engine local;
    local.FailQueryInterface(c.lacked);
    TForm* form = NewForm();
    TVuvWebBrowser* browser = StartedBrowser(form);
    local.ClearCalls();
    auto* headers = new TStringList();
    headers->Add(u"A=b");
    browser->NavigateWithData(u"http://site/post", u"POST", u"x", headers);
    headers->Free();
    // No call at all is allowed, not even creating a request that the view could then not take.
    EXPECT_TRUE(local.Calls().empty());
    FreeNow(form);
    PumpPending();
  }
}

TEST_F(NavigateWithData, BeforeTheEngineIsUpNothingHappens) {
  // No parent means no engine start, so the call has neither view nor environment to work with and
  // must return quietly.
  TVuvWebBrowser* browser = NewBrowser(nullptr);
  auto* headers = new TStringList();
  headers->Add(u"A=b");
  browser->NavigateWithData(u"http://site/post", u"POST", u"x", headers);
  headers->Free();
  EXPECT_TRUE(engine.Calls().empty());
}

}  // namespace
}  // namespace edge_test
