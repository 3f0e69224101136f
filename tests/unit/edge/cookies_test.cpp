// Cookies through the back end and the fake engine: what AddCookie hands the
// engine (the name trimmed, the expiry in seconds or the session mark, the
// flags), the records OnGetCookies delivers, deletion passed on unchanged,
// and nothing at all without the engine's second view interface.

#include <string>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"
#include "vcl/system/datetime.h"

namespace edge_test {
namespace {

// The closing colons keep the two prefixes apart: without them the second would also match the
// names of the manager's calls.
constexpr const char* kManager = "ICoreWebView2CookieManager::";
constexpr const char* kCookie = "ICoreWebView2Cookie::";

// Runs each test on a started browser whose deliveries pile up in `delivered`, one array per
// event. Requests finish through the message queue, so a test has to pump before it looks at the
// result; `Get` does both.
class Cookies : public EdgeTest {
 protected:
  void SetUp() override {
    EdgeTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before a browser is built on a half-made fixture.
    if (HasFatalFailure()) return;
    browser = StartedBrowser(NewForm());
    // An empty array is stored too, so the length of `delivered` counts deliveries and not
    // cookies.
    browser->OnGetCookies = [this](TObject*, const TVuvWebBrowserCookieArray& ACookies) { delivered.push_back(ACookies); };
    // Starting the browser has filled the log; the tests begin with an empty one.
    engine.ClearCalls();
  }

  // "Name arg, arg" of every cookie call the back end made, oldest first
  // (the engine's own reading of a cookie left out).
  std::vector<std::string> CookieCalls() const {
    std::vector<std::string> calls;
    for (const fake_engine::Call& call : engine.Calls()) {
      if (!call.name.starts_with(kManager) && !call.name.starts_with(kCookie)) continue;
      // Reads are skipped so that the expected lists hold what is sent and do not depend on how
      // often a property is read.
      if (call.name.find("::get_") != std::string::npos) continue;
      std::string text = call.name.substr(call.name.find("::") + 2);
      // The first argument follows a space, later ones a comma and a space. An empty argument
      // keeps its separators: "" and "object" after GetCookies give "GetCookies , object".
      for (std::size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : " ") + call.args[i];
      calls.push_back(text);
    }
    return calls;
  }

  // The cookies one GetCookies delivers.
  TVuvWebBrowserCookieArray Get(const String& AURI = {}) {
    // Comparing with the count from before the call tells a new delivery from older ones, even
    // when the new array is empty.
    const std::size_t before = delivered.size();
    browser->GetCookies(AURI);
    EXPECT_EQ(delivered.size(), before) << "delivered later, not inside the call";
    EXPECT_TRUE(PumpUntil([&] { return delivered.size() > before; }));
    // After a timeout there is no new element, and `back()` would return an old delivery or read
    // an empty vector. The empty array stands in, with the failure already recorded by the line
    // above.
    return delivered.size() > before ? delivered.back() : TVuvWebBrowserCookieArray{};
  }

  TVuvWebBrowser* browser = nullptr;
  std::vector<TVuvWebBrowserCookieArray> delivered;
};

TEST_F(Cookies, AddCookieTrimsTheNameAndSendsTheExpiryAndFlags) {
  const TDateTime past = UnixToDateTime(1000);
  struct Case {
    const char* what;
    TVuvWebBrowserCookie cookie;
    std::string name;  // as CreateCookie gets it
    double expires;    // as put_Expires gets it
  };
  // Builds a cookie that differs in name and expiry alone; the flags and SameSite keep their
  // defaults, which is what the fixed put_ lines below rely on.
  auto cookie = [](const char16_t* name, TDateTime expires) {
    TVuvWebBrowserCookie c;
    c.Name = name;
    c.Value = u"v";
    c.Domain = u"example.com";
    c.Path = u"/";
    c.Expires = expires;
    return c;
  };
  // A TDateTime counts days, so 0.9 / 86400 adds 0.9 seconds and 1000.9 must arrive as 1000. The
  // date 1.0 lies in 1899 and would give a negative number of seconds; it is raised to 0, because
  // -1 would turn an expired cookie into a session cookie.
  const Case cases[] = {
      {"session", cookie(u"  sid ", 0), "sid", -1},
      {"below zero is a session too", cookie(u"sid", -3), "sid", -1},
      {"in the past, whole seconds", cookie(u"sid", past + 0.9 / 86400), "sid", 1000},
      {"control characters at the ends", cookie(u"\t\x01sid\r\n", past), "sid", 1000},
      {"before 1970 stays past, not the session mark", cookie(u"old", 1.0), "old", 0},
      {"the future", cookie(u"later", UnixToDateTime(1900000000)), "later", 1900000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.ClearCalls();
    // The store outlives a case, and most cases share the name "sid"; emptied, it holds this
    // case's cookie at index 0.
    engine.state()->cookies.clear();
    browser->AddCookie(c.cookie);
    const auto calls = CookieCalls();
    // One creation, four properties and the final add. This must be fatal, as the lines below
    // index into the list.
    ASSERT_EQ(calls.size(), 6u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "CreateCookie " + c.name + ", v, example.com, /");
    // The number is left out here because its text depends on how the log writes a double; the
    // stored cookie is compared as a number further down.
    EXPECT_TRUE(calls[1].starts_with("put_Expires ")) << calls[1];
    // The add comes last: the cookie has all its properties before it is handed to the store.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{"put_IsHttpOnly false", "put_SameSite 0", "put_IsSecure false",
                                        "AddOrUpdateCookie object"}));
    ASSERT_EQ(engine.state()->cookies.size(), 1u);
    EXPECT_EQ(engine.state()->cookies[0].expires, c.expires);
    EXPECT_EQ(engine.state()->cookies[0].name, c.name);
  }
}

TEST_F(Cookies, WhatIsAddedIsReadBackWithTheSameFields) {
  TVuvWebBrowserCookie strict;
  strict.Name = u" sid ";
  strict.Value = u"abc";
  strict.Domain = u"example.com";
  strict.Path = u"/app";
  strict.Expires = UnixToDateTime(1900000000);
  strict.Secure = true;
  strict.HTTPOnly = true;
  strict.Session = true;  // read only: ignored when adding
  strict.SameSite = sstSameSite;
  browser->AddCookie(strict);
  const auto sent = engine.CallsNamed("ICoreWebView2Cookie::put_SameSite");
  ASSERT_EQ(sent.size(), 1u);
  // sstSameSite travels as 2, the engine's strict kind, and has to map back to sstSameSite on the
  // way in.
  EXPECT_EQ(sent[0].args, std::vector<std::string>{"2"});

  const auto cookies = Get();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].Name, u"sid");
  EXPECT_EQ(cookies[0].Value, u"abc");
  EXPECT_EQ(cookies[0].Domain, u"example.com");
  EXPECT_EQ(cookies[0].Path, u"/app");
  EXPECT_EQ(cookies[0].Expires, UnixToDateTime(1900000000));
  EXPECT_TRUE(cookies[0].Secure);
  EXPECT_TRUE(cookies[0].HTTPOnly);
  // Set to true above, yet false here: the mark follows from the expiry the engine reports, and
  // this cookie has a real one.
  EXPECT_FALSE(cookies[0].Session);
  EXPECT_EQ(cookies[0].SameSite, sstSameSite);
}

TEST_F(Cookies, DeliveredExpiriesAreWholeSecondsAndASessionCookieHasNone) {
  struct Case {
    const char* what;
    double engineExpires;
    TDateTime expires;
    bool session;
  };
  // Just -1 marks a session. An expiry of 0 is a real moment, the start of 1970, and must not be
  // taken for one; the session row expects the TDateTime 0 and not the date that -1 seconds would
  // convert to.
  const Case cases[] = {
      {"a fraction is dropped", 1.5, UnixToDateTime(1), false},
      {"1970 itself", 0, UnixToDateTime(0), false},
      {"the future", 1900000000.75, UnixToDateTime(1900000000), false},
      {"session: 0, not a second before 1970", -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.state()->cookies.clear();
    fake_engine::CookieData data;
    data.name = "c";
    data.domain = "example.com";
    data.expires = c.engineExpires;
    data.sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
    // Put straight into the fake's store, so that fractions get past the rounding AddCookie does.
    engine.state()->cookies.push_back(data);
    const auto cookies = Get();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].Expires, c.expires);
    EXPECT_EQ(cookies[0].Session, c.session);
    EXPECT_EQ(cookies[0].SameSite, sstNone);
  }
}

TEST_F(Cookies, EveryRequestDeliversOnceAlsoWhenThereIsNothingToDeliver) {
  engine.ClearCalls();
  EXPECT_TRUE(Get().empty()) << "an empty store";
  EXPECT_EQ(CookieCalls(), std::vector<std::string>{"GetCookies , object"}) << "the empty address as it is";

  // The engine's failure comes without a list: an empty array still ends
  // the request.
  engine.FailCall("ICoreWebView2CookieManager::GetCookies", E_FAIL, fake_engine::FailTimes::Once,
                  fake_engine::FailWhen::InCompletion);
  // The store now has a cookie, so the empty array that follows can only come from the failure.
  // The failure is set for one call, and the second request finds the cookie.
  engine.state()->cookies.push_back({"c", "v", "example.com"});
  EXPECT_TRUE(Get().empty());
  EXPECT_EQ(Get().size(), 1u);

  // An address the engine refuses is not sent, so nothing follows it.
  delivered.clear();
  browser->GetCookies(u"about:blank");
  // Nothing is expected, so the queue is drained once; PumpUntil would sit out its whole timeout.
  PumpPending();
  EXPECT_TRUE(delivered.empty());

  // Two at once: each its own delivery.
  delivered.clear();
  browser->GetCookies(u"http://example.com/");
  browser->GetCookies(u"http://other.example/");
  // The deliveries are told apart by position: the first request matches the cookie's domain and
  // gets one, the second gets none.
  ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 2; }));
  EXPECT_EQ(delivered[0].size(), 1u);
  EXPECT_TRUE(delivered[1].empty());
}

TEST_F(Cookies, DeletionIsPassedOnUnchanged) {
  browser->DeleteCookie(u" sid ", u"example.com", u"");
  browser->DeleteAllCookies();
  // Two spaces before "sid": one is the separator, the other belongs to the name, which is not
  // trimmed here as it is in AddCookie. The empty path leaves the trailing comma and space.
  EXPECT_EQ(CookieCalls(), (std::vector<std::string>{"DeleteCookiesWithDomainAndPath  sid , example.com, ",
                                                     "DeleteAllCookies"}));
}

TEST_F(Cookies, AFreedControlGetsNoLateDelivery) {
  TForm* form = NewForm();
  TVuvWebBrowser* other = StartedBrowser(form, u"Other");
  int raised = 0;
  other->OnGetCookies = [&](TObject*, const TVuvWebBrowserCookieArray&) { ++raised; };
  other->GetCookies(u"");
  // The form goes while the answer is still queued, and its browser with it. FreeNow also takes
  // the form off the fixture's list, or teardown would free it again.
  FreeNow(form);
  PumpPending();
  EXPECT_EQ(raised, 0);
}

TEST_F(Cookies, WithoutTheSecondViewInterfaceNothingIsAskedOrRaised) {
  // Set before a second browser is started, since the fixture's own came up with the interface
  // present.
  engine.FailQueryInterface(ICoreWebView2_2::IID);
  TVuvWebBrowser* old = StartedBrowser(NewForm(), u"Old");
  int raised = 0;
  old->OnGetCookies = [&](TObject*, const TVuvWebBrowserCookieArray&) { ++raised; };
  // Cleared after the start, so that the empty list at the end speaks for the four requests alone.
  engine.ClearCalls();
  old->GetCookies(u"");
  TVuvWebBrowserCookie cookie;
  cookie.Name = u"sid";
  cookie.Domain = u"example.com";
  old->AddCookie(cookie);
  old->DeleteCookie(u"sid", u"", u"");
  old->DeleteAllCookies();
  PumpPending();
  EXPECT_EQ(CookieCalls(), std::vector<std::string>{});
  EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace edge_test
