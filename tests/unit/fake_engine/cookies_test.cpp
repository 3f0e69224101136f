// The cookie manager over the engine's shared store.

#include <optional>

#include <gtest/gtest.h>

#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;
using testing::Take;

// Exercises the fake engine's cookie manager through the WebView2 interfaces. Add puts a cookie
// into the store and Names reads back what an address would be sent, so most tests are a few
// changes followed by a comparison of names. GetCookies answers through a message, so Names pumps
// the queue until its handler has run. The store belongs to the engine and not to a view, and a
// fresh engine for each test starts it afresh.
class FakeEngineCookies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(controller->webView->get_CookieManager(manager.ReleaseAndGetAddressOf()), S_OK);
  }
  // Runs messages still queued while the engine and the manager exist, since the members are
  // destroyed only after TearDown.
  void TearDown() override { EXPECT_TRUE(PumpPending()); }

  // The names GetCookies(uri) hands over, in store order.
  std::vector<std::string> Names(const char16_t* uri) {
    // Empty until the handler has run, which keeps "no answer yet" apart from "answered with no
    // cookies".
    std::optional<std::vector<std::string>> names;
    EXPECT_EQ(manager->GetCookies(uri, MakeHandler<ICoreWebView2GetCookiesCompletedHandler>(
                                           [&](HRESULT hr, ICoreWebView2CookieList* list) {
                                             EXPECT_EQ(hr, S_OK);
                                             // Set before the loop, so that an empty list also
                                             // counts as an answer and ends the pumping.
                                             names.emplace();
                                             UINT count = 0;
                                             list->get_Count(&count);
                                             for (UINT i = 0; i < count; ++i) {
                                               ComPtr<ICoreWebView2Cookie> cookie;
                                               list->GetValueAtIndex(i, cookie.ReleaseAndGetAddressOf());
                                               // The engine hands out a task-allocator string; Take
                                               // takes it over, so it is not freed here.
                                               LPWSTR name = nullptr;
                                               cookie->get_Name(&name);
                                               names->push_back(Take(name));
                                             }
                                           })
                                           .Get()),
              S_OK);
    // Checked before any pumping: the completion has to come from a later message, not from within
    // GetCookies.
    EXPECT_FALSE(names) << "never inside the call";
    EXPECT_TRUE(PumpUntil([&] { return names.has_value(); }));
    // After a timeout the failure is already recorded and the caller gets an empty list.
    return names.value_or(std::vector<std::string>{});
  }

  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void Add(const char16_t* name, const char16_t* domain, const char16_t* path, bool secure = false) {
    ComPtr<ICoreWebView2Cookie> cookie;
    ASSERT_EQ(manager->CreateCookie(name, u"v", domain, path, cookie.ReleaseAndGetAddressOf()), S_OK);
    // Set before the cookie is added, so that it enters the store with the flag.
    cookie->put_IsSecure(secure ? TRUE : FALSE);
    ASSERT_EQ(manager->AddOrUpdateCookie(cookie.Get()), S_OK);
  }

  // Declared first because the controller's initializer uses it; members are destroyed in reverse
  // order, so the engine also goes last.
  Engine engine;
  ComPtr<Controller> controller = engine.MakeController();
  ComPtr<ICoreWebView2CookieManager> manager;
};

TEST_F(FakeEngineCookies, GetCookiesHandsOverThoseARequestWouldCarry) {
  Add(u"site", u"example.com", u"/");
  Add(u"sub", u"example.com", u"/app");
  Add(u"secure", u".example.com", u"/", true);
  Add(u"other", u"other.org", u"/");
  struct Case {
    const char16_t* uri;
    std::vector<std::string> names;
  };
  // "/app/page" lies under "/app", so "sub" is sent there but not to "/". "secure" needs https,
  // and its leading dot still covers example.com itself. notexample.com ends in the same letters
  // but is no subdomain, so it gets nothing. An empty address lists the whole store in the order
  // of adding.
  const Case cases[] = {
      {u"http://example.com/", {"site"}},
      {u"http://www.example.com/app/page", {"site", "sub"}},
      {u"https://example.com/", {"site", "secure"}},
      {u"http://notexample.com/", {}},
      {u"", {"site", "sub", "secure", "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(runtime::ToUtf8(c.uri));
    EXPECT_EQ(Names(c.uri), c.names);
  }
}

TEST_F(FakeEngineCookies, AddOrUpdateReplacesTheSameCookieAndDeleteRemovesIt) {
  Add(u"a", u"example.com", u"/");
  Add(u"a", u"example.com", u"/");
  Add(u"a", u"example.com", u"/x");
  // Name, domain and path together identify a cookie: the second Add replaced the first, while the
  // third has another path and stays beside it.
  EXPECT_EQ(engine.state()->cookies.size(), 2u);
  ASSERT_EQ(manager->DeleteCookiesWithDomainAndPath(u"a", u"example.com", u"/x"), S_OK);
  EXPECT_EQ(Names(u""), std::vector<std::string>{"a"});
  ASSERT_EQ(manager->DeleteAllCookies(), S_OK);
  EXPECT_TRUE(Names(u"").empty());
}

TEST_F(FakeEngineCookies, ACopyIsItsOwnAndDeletionByCookieOrAddressIsExact) {
  Add(u"a", u"example.com", u"/");
  Add(u"a", u"example.com", u"/app");
  Add(u"b", u"example.com", u"/");
  // Neither of these is added to the store; they only share name, domain and path with the second
  // stored cookie.
  ComPtr<ICoreWebView2Cookie> original, copy;
  ASSERT_EQ(manager->CreateCookie(u"a", u"v", u"example.com", u"/app", original.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(manager->CopyCookie(original.Get(), copy.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(copy->put_Value(u"w"), S_OK);
  LPWSTR value = nullptr;
  original->get_Value(&value);
  EXPECT_EQ(Take(value), "v");
  // The copy's value is now "w" and the stored one is "v", yet it is deleted, so the value plays
  // no part in the match. The "a" at "/" stays.
  ASSERT_EQ(manager->DeleteCookie(copy.Get()), S_OK);
  EXPECT_EQ(Names(u""), (std::vector<std::string>{"a", "b"}));
  // The remaining "a" has the path "/", which covers "/app", so this address reaches it; "b" would
  // match too but has another name.
  ASSERT_EQ(manager->DeleteCookies(u"a", u"http://example.com/app"), S_OK);
  EXPECT_EQ(Names(u""), std::vector<std::string>{"b"});
  // Only web addresses carry cookies.
  for (const char16_t* uri : {u"ftp://example.com/", u"file:///tmp/x", u"about:blank"}) {
    // The address is refused in the call itself, and the handler below must not run, neither now
    // nor when TearDown pumps.
    EXPECT_EQ(manager->DeleteCookies(u"b", uri), E_INVALIDARG);
    EXPECT_EQ(manager->GetCookies(uri, MakeHandler<ICoreWebView2GetCookiesCompletedHandler>(
                                           [](HRESULT, ICoreWebView2CookieList*) { ADD_FAILURE(); })
                                           .Get()),
              E_INVALIDARG);
  }
  EXPECT_EQ(manager->CopyCookie(nullptr, copy.ReleaseAndGetAddressOf()), E_INVALIDARG);
}

TEST_F(FakeEngineCookies, TheStoreIsSharedByEveryView) {
  Add(u"shared", u"example.com", u"/");
  ComPtr<ICoreWebView2CookieManager> other;
  // A second controller's view gives its own manager, but what that manager deletes must vanish
  // from the first one's answers.
  ASSERT_EQ(engine.MakeController()->webView->get_CookieManager(other.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(other->DeleteAllCookies(), S_OK);
  EXPECT_TRUE(Names(u"").empty());
}

TEST_F(FakeEngineCookies, BadInputGetsAnErrorCode) {
  ComPtr<ICoreWebView2Cookie> cookie;
  EXPECT_EQ(manager->CreateCookie(u"", u"v", u"d", u"/", cookie.ReleaseAndGetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(manager->CreateCookie(u"n", u"v", nullptr, u"/", cookie.ReleaseAndGetAddressOf()), E_INVALIDARG);
  // A missing place for the result is E_POINTER, unlike bad values, which are E_INVALIDARG.
  EXPECT_EQ(manager->CreateCookie(u"n", u"v", u"d", u"/", nullptr), E_POINTER);
  EXPECT_EQ(manager->AddOrUpdateCookie(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->GetCookies(nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(manager->CreateCookie(u"n", u"v", u"d", u"", cookie.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(cookie->put_Expires(-5), E_INVALIDARG);
  // 7 lies outside the enumeration, whose values run from 0 to 2.
  EXPECT_EQ(cookie->put_SameSite(static_cast<COREWEBVIEW2_COOKIE_SAME_SITE_KIND>(7)), E_INVALIDARG);
  BOOL session = FALSE;
  cookie->get_IsSession(&session);
  // The refused expiry above left no trace: the cookie still has none and so lasts for the
  // session.
  EXPECT_EQ(session, TRUE);
  EXPECT_EQ(cookie->put_Expires(1700000000), S_OK);
  cookie->get_IsSession(&session);
  EXPECT_EQ(session, FALSE);
  LPWSTR path = nullptr;
  cookie->get_Path(&path);
  EXPECT_EQ(Take(path), "/") << "an empty path is the root";
}

}  // namespace
}  // namespace fake_engine
