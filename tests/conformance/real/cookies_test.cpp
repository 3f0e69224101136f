// The profile's cookies on the real engine: what a page's Set-Cookie left
// is read back with every field, cookies the host adds reach the page's
// script and requests, deletion is by exact name, domain and path, and a
// second browser on the same user-data folder still has the persistent ones.

#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/make_handler.h"
#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"
#include "tests/conformance/real/real_environment.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/processes.h"
#include "tests/support/temp_folder.h"

namespace conformance {
namespace {

// Plain copy of one cookie's properties, so assertions can go on after the engine's list and
// cookie objects are released. The numbers and flags have defaults, and Read overwrites them from
// the getters.
struct Seen {
  std::string name, value, domain, path;
  double expires = 0;
  bool httpOnly = false, secure = false, session = false;
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
};

// Works on any cookie object, whether it came out of a GetCookies list or was only built by
// CreateCookie and never stored.
Seen Read(ICoreWebView2Cookie* cookie) {
  Seen seen;
  LPWSTR text = nullptr;
  cookie->get_Name(&text);
  seen.name = Text(text);
  cookie->get_Value(&text);
  seen.value = Text(text);
  cookie->get_Domain(&text);
  seen.domain = Text(text);
  cookie->get_Path(&text);
  seen.path = Text(text);
  cookie->get_Expires(&seen.expires);
  // One BOOL serves three getters in turn, so each answer has to be copied into its field before
  // the next call overwrites it.
  BOOL flag = FALSE;
  cookie->get_IsHttpOnly(&flag);
  seen.httpOnly = flag != FALSE;
  cookie->get_IsSecure(&flag);
  seen.secure = flag != FALSE;
  cookie->get_IsSession(&flag);
  seen.session = flag != FALSE;
  cookie->get_SameSite(&seen.sameSite);
  return seen;
}

// Whole seconds since the Unix epoch, the unit the cookie's Expires uses, so a lifetime can simply
// be added: Now() + 7200 is two hours ahead.
double Now() { return static_cast<double>(std::time(nullptr)); }

// The browser on `folder`: the one process with that user-data folder and
// no helper type; 0 when there is none.
pid_t BrowserOn(const std::string& folder) {
  // Zero stands both for no match so far and, as the result, for no single match.
  pid_t found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // /proc also holds entries such as "self" and "meminfo". Only names made of digits are process
    // ids, and this check is what keeps the std::stoi below from throwing on the others.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = ReadProcFile(entry.path() / "cmdline");
    // The arguments in cmdline are separated by NUL bytes. Including that byte makes the folder
    // match as a whole: a search for /tmp/a does not hit a browser on /tmp/ab.
    if (line.find("--user-data-dir=" + folder + '\0') == std::string::npos) continue;
    // Helper processes can carry the same folder switch, but they are marked with --type=. Killing
    // one of them would not take the browser itself down.
    if (line.find("--type=") != std::string::npos) continue;
    // A second match makes the answer ambiguous. The caller sends SIGKILL to the result, so no
    // process is named rather than an arbitrary one.
    if (found) return 0;
    found = std::stoi(name);
  }
  return found;
}

// An environment of its own on a given user-data folder, with one view.
class Browser {
 public:
  // Also runs after an explicit Stop, as in the persistence test. By then the pointers are empty
  // and the controller check skips Close.
  ~Browser() { Stop(); }

  ::testing::AssertionResult Start(const std::string& folder) {
    // The browser before may still be letting go of the folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    HRESULT result = E_FAIL;
    std::string error;
    // Creation is tried at least once, then again until it succeeds or the 30 seconds are over.
    // The result and error of the last try are what the failure message shows.
    for (;;) {
      environment_ = CreateRealEnvironment(folder, &result, &error);
      if (environment_ || std::chrono::steady_clock::now() >= deadline) break;
      // The predicate never holds, so this is a plain 200 ms wait that keeps dispatching messages,
      // which a sleep would not do.
      PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    if (!environment_) return ::testing::AssertionFailure() << error << ": " << result;
    controller_ = CreateRealController(environment_.Get(), &result);
    if (!controller_) return ::testing::AssertionFailure() << "no controller: " << result;
    controller_->get_CoreWebView2(webView_.ReleaseAndGetAddressOf());
    // The cookie manager is reached through the ICoreWebView2_2 interface, so the view is queried
    // for it first. A missing interface, a failed call and a null manager are all reported the
    // same way.
    const auto second = webView_.As<ICoreWebView2_2>();
    if (!second || FAILED(second->get_CookieManager(manager_.ReleaseAndGetAddressOf())) || !manager_) {
      return ::testing::AssertionFailure() << "no cookie manager";
    }
    EventRegistrationToken token;
    // The handler counts completions without looking at their arguments, so a navigation that
    // ended in an error counts too. It holds a bare pointer to this object, which therefore must
    // not go away while the view can still raise events.
    webView_->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                          [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                            ++completed_;
                                          })
                                          .Get(),
                                      &token);
    return ::testing::AssertionSuccess();
  }

  // Lets go of everything in reverse order of creation: the manager and view references first,
  // then Close to end the view, then the controller and the environment. A later Browser can take
  // over the folder only once this one has released it.
  void Stop() {
    manager_.Reset();
    webView_.Reset();
    if (controller_) controller_->Close();
    controller_.Reset();
    environment_.Reset();
    PumpUntil([] { return false; }, std::chrono::milliseconds(0));
  }

  // The count is read before the request, so the wait ends only on a completion that comes after
  // it. With completed_ at 1, for example, it waits for 2. True means that the navigation
  // finished, not that the page loaded well; a refused request gives false at once.
  bool Navigate(const std::string& url) {
    const int before = completed_;
    if (FAILED(webView_->Navigate(runtime::FromUtf8(url).c_str()))) return false;
    return PumpUntil([&] { return completed_ > before; });
  }

  // The cookies GetCookies delivers, or nothing when it failed.
  std::optional<std::vector<Seen>> Cookies(const std::string& uri = {}) {
    struct Answer {
      bool done = false;
      HRESULT hr = E_FAIL;
      std::vector<Seen> cookies;
    };
    // Shared with the handler because the wait below can give up first. A completion that arrives
    // late then writes into memory the handler still owns, not into a stack frame that is gone.
    auto answer = std::make_shared<Answer>();
    const HRESULT hr = manager_->GetCookies(
        runtime::FromUtf8(uri).c_str(),
        MakeHandler<ICoreWebView2GetCookiesCompletedHandler>([answer](HRESULT error, ICoreWebView2CookieList* list) {
          answer->done = true;
          answer->hr = error;
          UINT count = 0;
          // The list may be null when the request failed. The count then stays 0 and the loop is
          // skipped.
          if (list) list->get_Count(&count);
          for (UINT i = 0; i < count; ++i) {
            ComPtr<ICoreWebView2Cookie> cookie;
            if (SUCCEEDED(list->GetValueAtIndex(i, cookie.ReleaseAndGetAddressOf()))) {
              answer->cookies.push_back(Read(cookie.Get()));
            }
          }
        }).Get());
    EXPECT_EQ(hr, S_OK);
    // A refused call, a wait that ran out and a failed completion all give nullopt, so an empty
    // vector always means that the engine answered with no cookies.
    if (FAILED(hr) || !PumpUntil([&] { return answer->done; }) || FAILED(answer->hr)) return std::nullopt;
    return answer->cookies;
  }

  std::vector<std::string> Names(const std::string& uri = {}) {
    std::vector<std::string> names;
    for (const Seen& seen : Cookies(uri).value_or(std::vector<Seen>{})) names.push_back(seen.name + "@" + seen.domain + seen.path);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Adds a cookie through the manager; `configure` sets what it needs.
  HRESULT Add(const char16_t* name, const char16_t* value, const char16_t* domain, const char16_t* path,
              const std::function<void(ICoreWebView2Cookie*)>& configure = {}) {
    ComPtr<ICoreWebView2Cookie> cookie;
    // This only builds a cookie object. Nothing reaches the profile until AddOrUpdateCookie, so
    // whatever configure sets is already in place when the cookie is stored.
    const HRESULT hr = manager_->CreateCookie(name, value, domain, path, cookie.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // A default std::function is empty and tests false. The cookie then keeps its defaults and,
    // having no expiry, is a session cookie.
    if (configure) configure(cookie.Get());
    return manager_->AddOrUpdateCookie(cookie.Get());
  }

  ICoreWebView2* webView() const { return webView_.Get(); }
  ICoreWebView2CookieManager* manager() const { return manager_.Get(); }
  ICoreWebView2Controller* controller() const { return controller_.Get(); }

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webView_;
  ComPtr<ICoreWebView2CookieManager> manager_;
  int completed_ = 0;
};

// Gives each test a site, a fresh profile folder and a running browser. Members are destroyed in
// reverse order of declaration, which matters here: the browser stops before its folder's object
// goes, and the site goes before the list and mutex its handler uses.
class EngineCookies : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG msg;
    // PM_NOREMOVE leaves any message where it is. The call is the usual Win32 way to make sure the
    // thread has a message queue before anything is posted to it.
    PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
    ASSERT_FALSE(profile_.path().empty());
    ASSERT_TRUE(browser_.Start(profile_ / "profile"));
  }

  // The Cookie headers /seen was asked with, in order.
  std::vector<std::string> SentCookies() {
    // The /seen handler runs on the server's side while the test runs here, so the list is copied
    // under the lock and the caller inspects its own copy.
    std::lock_guard lock(mutex_);
    return sent_;
  }

  std::mutex mutex_;
  std::vector<std::string> sent_;
  test_support::LocalSite site_{[this](httplib::Server& server) {
    server.Get("/set", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "full=v1; Max-Age=3600; Path=/; HttpOnly; SameSite=Strict");
      // The headers are a multimap, so each emplace adds one more Set-Cookie line beside the
      // first. This cookie has no attributes: it is a session cookie, and its path defaults to
      // "/", the directory of /set.
      response.headers.emplace("Set-Cookie", "plain=v2");
      // The path need not cover the address that sets it. The cookie is stored, but matches only
      // /sub and what lies below.
      response.headers.emplace("Set-Cookie", "deep=v3; Path=/sub; SameSite=Lax");
      response.set_content("<p>set</p>", "text/html");
    });
    server.Get("/seen", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        // A request without cookies is recorded as an empty string, so there is one entry for each
        // request and the indexes follow their order.
        sent_.push_back(request.get_header_value("Cookie"));
      }
      response.set_content("<p>seen</p>", "text/html");
    });
  }};
  TempFolder profile_{"vuv-cookies-"};
  Browser browser_;
};

TEST_F(EngineCookies, ThePagesSetCookieIsReadBackWithEveryField) {
  ASSERT_TRUE(browser_.Navigate(site_.Url("/set")));
  const double now = Now();
  const auto cookies = browser_.Cookies(site_.Url("/set"));
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 2u) << "the /sub cookie is not for /set";
  // The list's order is not assumed: whichever entry is named "full" is taken and the other one
  // must be "plain". The size check above is what makes both indexes valid.
  const Seen& full = (*cookies)[0].name == "full" ? (*cookies)[0] : (*cookies)[1];
  const Seen& plain = (*cookies)[0].name == "full" ? (*cookies)[1] : (*cookies)[0];
  EXPECT_EQ(full.name, "full");
  EXPECT_EQ(full.value, "v1");
  EXPECT_EQ(full.domain, "127.0.0.1");
  EXPECT_EQ(full.path, "/");
  // Max-Age=3600 counts from when the browser received the response, while now was read after the
  // navigation, hence the minute of slack.
  EXPECT_NEAR(full.expires, now + 3600, 60);
  EXPECT_TRUE(full.httpOnly);
  EXPECT_FALSE(full.secure);
  EXPECT_FALSE(full.session);
  EXPECT_EQ(full.sameSite, COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT);
  EXPECT_EQ(plain.name, "plain");
  EXPECT_EQ(plain.value, "v2");
  EXPECT_TRUE(plain.session);
  // A session cookie has no expiry time and reports -1 instead.
  EXPECT_EQ(plain.expires, -1);
  EXPECT_FALSE(plain.httpOnly);
  EXPECT_EQ(plain.sameSite, COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX) << "the browser's default";
  // A deeper address carries the deeper path too; an empty one asks for all.
  EXPECT_EQ(browser_.Names(site_.Url("/sub/page")),
            (std::vector<std::string>{"deep@127.0.0.1/sub", "full@127.0.0.1/", "plain@127.0.0.1/"}));
  // Holds because all three cookies match /sub/page: two through the path "/", one through "/sub".
  EXPECT_EQ(browser_.Names(), browser_.Names(site_.Url("/sub/page")));
}

TEST_F(EngineCookies, ACookieTheHostAddsReachesThePagesScriptAndRequests) {
  ASSERT_TRUE(browser_.Navigate(site_.Url("/seen")));
  const double expires = Now() + 7200;
  ASSERT_EQ(browser_.Add(u"added", u"x1", u"127.0.0.1", u"/", [&](ICoreWebView2Cookie* cookie) {
    EXPECT_EQ(cookie->put_Expires(expires), S_OK);
  }), S_OK);
  // The empty path is stored as "/", which the loop below expects of all three cookies. With no
  // expiry set, this one must come back as a session cookie.
  ASSERT_EQ(browser_.Add(u"hidden", u"y1", u"127.0.0.1", u"", [](ICoreWebView2Cookie* cookie) {
    cookie->put_IsHttpOnly(TRUE);
    cookie->put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT);
  }), S_OK);
  // No same-site restriction without Secure is what the browser refuses:
  // it is kept with the browser's default instead of being lost.
  ASSERT_EQ(browser_.Add(u"open", u"z1", u"127.0.0.1", u"/", [](ICoreWebView2Cookie* cookie) {
    cookie->put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE);
  }), S_OK);

  const auto cookies = browser_.Cookies(site_.Url("/seen"));
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 3u);
  for (const Seen& seen : *cookies) {
    SCOPED_TRACE(seen.name);
    EXPECT_EQ(seen.domain, "127.0.0.1");
    EXPECT_EQ(seen.path, "/");
    if (seen.name == "added") {
      EXPECT_EQ(seen.value, "x1");
      EXPECT_NEAR(seen.expires, expires, 1);
      EXPECT_FALSE(seen.session);
    } else if (seen.name == "hidden") {
      EXPECT_TRUE(seen.httpOnly);
      EXPECT_TRUE(seen.session);
      EXPECT_EQ(seen.sameSite, COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT);
    } else {
      EXPECT_EQ(seen.name, "open");
      EXPECT_EQ(seen.sameSite, COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX);
    }
  }
  // The script's result comes back as JSON, hence the quotes inside the expected string. The parts
  // are sorted because the order in document.cookie is not what is being tested.
  EXPECT_EQ(Evaluate(browser_.webView(), "document.cookie.split('; ').sort().join(' ')"), "\"added=x1 open=z1\"")
      << "an http-only cookie stays out of the page's reach";
  // The second load of /seen. The first took place before any cookie was added, so its entry must
  // be empty, while this one must carry all three, the http-only one included.
  ASSERT_TRUE(browser_.Navigate(site_.Url("/seen")));
  const auto sent = SentCookies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "");
  EXPECT_NE(sent[1].find("added=x1"), std::string::npos) << sent[1];
  EXPECT_NE(sent[1].find("hidden=y1"), std::string::npos) << sent[1];
  EXPECT_NE(sent[1].find("open=z1"), std::string::npos) << sent[1];

  // Updated in place, through a copy with a new value.
  ComPtr<ICoreWebView2Cookie> original, copy;
  // Not fetched from the profile but built anew. Name, domain and path identify a cookie, so
  // storing one with the same three replaces the value already there instead of adding a second
  // cookie.
  ASSERT_EQ(browser_.manager()->CreateCookie(u"added", u"x1", u"127.0.0.1", u"/", original.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_EQ(browser_.manager()->CopyCookie(original.Get(), copy.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(copy->put_Value(u"x2"), S_OK);
  ASSERT_EQ(browser_.manager()->AddOrUpdateCookie(copy.Get()), S_OK);
  EXPECT_EQ(Evaluate(browser_.webView(), "document.cookie.split('; ').sort().join(' ')"), "\"added=x2 open=z1\"");
  EXPECT_EQ(Read(original.Get()).value, "x1") << "the copy is a cookie of its own";
}

TEST_F(EngineCookies, BadInputIsRefusedAndNothingIsSent) {
  struct Case {
    const char16_t* name;
    const char16_t* value;
    const char16_t* domain;
    const char16_t* path;
  };
  // Each row breaks one rule: a blank name, a name with a separator or line break, a value whose
  // semicolon would start a new attribute, a domain that is empty or malformed, a path that lacks
  // its leading slash or holds a semicolon.
  const Case refused[] = {
      {u"", u"v", u"127.0.0.1", u"/"},          {u"  ", u"v", u"127.0.0.1", u"/"},
      {u"a=b", u"v", u"127.0.0.1", u"/"},       {u"a;b", u"v", u"127.0.0.1", u"/"},
      {u"a\nb", u"v", u"127.0.0.1", u"/"},      {u"a", u"v;Domain=evil", u"127.0.0.1", u"/"},
      {u"a", u"v", u"", u"/"},                  {u"a", u"v", u"bad domain", u"/"},
      {u"a", u"v", u"exa/mple.com", u"/"},      {u"a", u"v", u"example..com", u"/"},
      {u"a", u"v", u"127.0.0.1", u"nopath"},    {u"a", u"v", u"127.0.0.1", u"/a;b"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(runtime::ToUtf8(c.name) + "|" + runtime::ToUtf8(c.value) + "|" + runtime::ToUtf8(c.domain) + "|" +
                 runtime::ToUtf8(c.path));
    ComPtr<ICoreWebView2Cookie> cookie;
    EXPECT_EQ(browser_.manager()->CreateCookie(c.name, c.value, c.domain, c.path, cookie.ReleaseAndGetAddressOf()),
              E_INVALIDARG);
    EXPECT_FALSE(cookie);
  }
  // One handler serves all the refused requests below. Any call to it fails the test, since a
  // refusal is told by the return value alone.
  auto handler = MakeHandler<ICoreWebView2GetCookiesCompletedHandler>(
      [](HRESULT, ICoreWebView2CookieList*) { ADD_FAILURE() << "no completion for a refused request"; });
  // Other schemes, an http address without a host, and an address without a scheme. The empty
  // string is not among them, as it asks for all cookies.
  for (const char16_t* uri : {u"ftp://127.0.0.1/", u"file:///etc/passwd", u"javascript:alert(1)", u"about:blank",
                              u"http://", u"127.0.0.1/page"}) {
    SCOPED_TRACE(runtime::ToUtf8(uri));
    EXPECT_EQ(browser_.manager()->GetCookies(uri, handler.Get()), E_INVALIDARG);
    EXPECT_EQ(browser_.manager()->DeleteCookies(u"a", uri), E_INVALIDARG);
  }
  // A long address is checked as a short one is (a space at its end).
  const std::u16string longUri = u"https://127.0.0.1/" + std::u16string(300000, u'x') + u" ";
  EXPECT_EQ(browser_.manager()->GetCookies(longUri.c_str(), handler.Get()), E_INVALIDARG);
  // A missing handler is E_POINTER, while the null cookie further down is E_INVALIDARG; callers
  // can tell the two apart.
  EXPECT_EQ(browser_.manager()->GetCookies(u"", nullptr), E_POINTER);
  EXPECT_EQ(browser_.manager()->DeleteCookiesWithDomainAndPath(u"", u"127.0.0.1", u"/"), E_INVALIDARG);
  EXPECT_EQ(browser_.manager()->DeleteCookiesWithDomainAndPath(u"a", u"bad domain", u"/"), E_INVALIDARG);
  EXPECT_EQ(browser_.manager()->AddOrUpdateCookie(nullptr), E_INVALIDARG);
  ComPtr<ICoreWebView2Cookie> cookie;
  ASSERT_EQ(browser_.manager()->CreateCookie(u"a", u"v", u"127.0.0.1", u"/", cookie.ReleaseAndGetAddressOf()), S_OK);
  // -5 is neither a time nor the -1 that a session cookie reports.
  EXPECT_EQ(cookie->put_Expires(-5), E_INVALIDARG);
  EXPECT_EQ(cookie->put_Value(u"v;x"), E_INVALIDARG);
  EXPECT_EQ(cookie->put_SameSite(static_cast<COREWEBVIEW2_COOKIE_SAME_SITE_KIND>(7)), E_INVALIDARG);
  // The one valid cookie above was created but never added, so the profile must still be empty.
  EXPECT_EQ(browser_.Names(), std::vector<std::string>{});
  // Time for a completion that should not exist to arrive and fail the test through the handler.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));

  // A closed view takes no more requests and says so.
  browser_.controller()->Close();
  EXPECT_EQ(browser_.manager()->GetCookies(u"", handler.Get()), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(browser_.manager()->AddOrUpdateCookie(cookie.Get()), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST_F(EngineCookies, ARequestTheBrowserCannotAnswerFailsAndIsNeverAnEmptySuccess) {
  // With one cookie stored, an empty success would be a wrong answer, not just an unlikely one.
  ASSERT_EQ(browser_.Add(u"c", u"v", u"127.0.0.1", u"/"), S_OK);
  const pid_t browser = BrowserOn(profile_ / "profile");
  ASSERT_NE(browser, 0);
  // SIGKILL cannot be caught, so the browser gets no chance to announce its end. The engine may
  // not have noticed yet when the request below is made.
  ASSERT_EQ(kill(browser, SIGKILL), 0);
  struct Answer {
    bool done = false;
    // Starts as success, so the check for failure passes only if the completion really wrote an
    // error.
    HRESULT hr = S_OK;
    bool list = false;
  };
  auto answer = std::make_shared<Answer>();
  const HRESULT hr = browser_.manager()->GetCookies(
      u"", MakeHandler<ICoreWebView2GetCookiesCompletedHandler>([answer](HRESULT error, ICoreWebView2CookieList* list) {
             answer->done = true;
             answer->hr = error;
             answer->list = list != nullptr;
           }).Get());
  // Refused at once when the engine already knows, else failed in the
  // completion.
  if (SUCCEEDED(hr)) {
    ASSERT_TRUE(PumpUntil([&] { return answer->done; }));
    EXPECT_TRUE(FAILED(answer->hr));
    EXPECT_FALSE(answer->list);
  }
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(SUCCEEDED(hr) && !answer->done);
}

TEST_F(EngineCookies, DeletionMatchesNameDomainAndPathExactly) {
  // Four cookies share the name n and differ in domain or path alone; m and k show that other
  // names are left in place.
  for (const auto& [name, domain, path] : std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>>{
           {u"n", u"127.0.0.1", u"/"},
           {u"n", u"127.0.0.1", u"/a"},
           {u"n", u"localhost", u"/"},
           {u"n", u".example.com", u"/"},
           {u"m", u"127.0.0.1", u"/"},
           {u"k", u"127.0.0.1", u"/"}}) {
    ASSERT_EQ(browser_.Add(name, u"v", domain, path), S_OK);
  }
  // Asks the engine afresh on each call, so every check sees the deletions made just before it.
  const auto names = [&] { return browser_.Names(); };
  ASSERT_EQ(names().size(), 6u);
  ASSERT_EQ(browser_.manager()->DeleteCookiesWithDomainAndPath(u"n", u"127.0.0.1", u"/a"), S_OK);
  EXPECT_EQ(names(), (std::vector<std::string>{"k@127.0.0.1/", "m@127.0.0.1/", "n@.example.com/", "n@127.0.0.1/",
                                               "n@localhost/"}));
  // The stored cookie has the domain .example.com, with its leading dot, so this matches nothing.
  // The call still succeeds and the count stays at 5.
  ASSERT_EQ(browser_.manager()->DeleteCookiesWithDomainAndPath(u"n", u"example.com", u""), S_OK);
  EXPECT_EQ(names().size(), 5u) << "a domain cookie is not the host's";
  // No domain: the name goes from every domain, and the next request
  // already sees that.
  ASSERT_EQ(browser_.manager()->DeleteCookiesWithDomainAndPath(u"n", u"", u""), S_OK);
  EXPECT_EQ(names(), (std::vector<std::string>{"k@127.0.0.1/", "m@127.0.0.1/"}));
  ComPtr<ICoreWebView2Cookie> m;
  // The value differs from the stored "v" on purpose: DeleteCookie goes by name, domain and path,
  // and the value plays no part.
  ASSERT_EQ(browser_.manager()->CreateCookie(u"m", u"other", u"127.0.0.1", u"/", m.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(browser_.manager()->DeleteCookie(m.Get()), S_OK);
  EXPECT_EQ(names(), std::vector<std::string>{"k@127.0.0.1/"});
  // Put back so that the deletion by address below has a second cookie that matches /page but has
  // another name, and must stay.
  ASSERT_EQ(browser_.Add(u"m", u"v", u"127.0.0.1", u"/"), S_OK);
  ASSERT_EQ(browser_.manager()->DeleteCookies(u"k", runtime::FromUtf8(site_.Url("/page")).c_str()), S_OK);
  EXPECT_EQ(names(), std::vector<std::string>{"m@127.0.0.1/"});
  ASSERT_EQ(browser_.manager()->DeleteAllCookies(), S_OK);
  // Cookies rather than Names, since Names would show a failed request as an empty profile too.
  const auto left = browser_.Cookies();
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

TEST_F(EngineCookies, PersistentCookiesOutliveTheBrowserOnTheSameProfile) {
  // A day ahead, so the cookie cannot run out while the browser is restarted.
  const double expires = Now() + 86400;
  ASSERT_EQ(browser_.Add(u"kept", u"k1", u"127.0.0.1", u"/", [&](ICoreWebView2Cookie* cookie) {
    cookie->put_Expires(expires);
    cookie->put_IsHttpOnly(TRUE);
  }), S_OK);
  // No expiry is set, which makes this the session cookie that must be gone after the restart.
  ASSERT_EQ(browser_.Add(u"brief", u"b1", u"127.0.0.1", u"/"), S_OK);
  ASSERT_EQ(browser_.Names().size(), 2u);
  // Has to come before the second browser starts, as both use the same folder. Start's retries
  // cover the time the first one needs to let go of it.
  browser_.Stop();

  Browser again;
  ASSERT_TRUE(again.Start(profile_ / "profile"));
  const auto cookies = again.Cookies();
  ASSERT_TRUE(cookies);
  ASSERT_EQ(cookies->size(), 1u) << "a session cookie ends with its browser";
  EXPECT_EQ((*cookies)[0].name, "kept");
  EXPECT_EQ((*cookies)[0].value, "k1");
  EXPECT_NEAR((*cookies)[0].expires, expires, 1);
  EXPECT_TRUE((*cookies)[0].httpOnly);
  ASSERT_TRUE(again.Navigate(site_.Url("/seen")));
  const auto sent = SentCookies();
  // This test navigates only once, in the second browser, so the single entry shows what the
  // restored profile sends.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "kept=k1");
}

}  // namespace
}  // namespace conformance
