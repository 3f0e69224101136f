// Cookies through the control on the real engine, headless: a cookie added
// with AddCookie reaches the page's script and requests, OnGetCookies
// delivers it beside the page's own, and deletion removes them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/control/web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "runtime/text/ustring.h"
#include "tests/support/control_on_form.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form.h"
#include "vcl/system/datetime.h"

namespace {

using namespace std::chrono_literals;

// Exercises the control's cookie calls against a local server that sets a cookie of its own and
// records the Cookie header of each page request. The control answers through events, so Load and
// Cookies note a count, make the call and pump messages until the count grows. The server's
// handler runs on another thread, so `sent_` is written and read under `mutex_`. The test's steps
// build on each other: three cookies, then two, then none.
class ControlCookies : public ControlOnForm {
 protected:
  void SetUp() override {
    ControlOnForm::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here.
    if (HasFatalFailure()) return;
    browser_->OnNavigateComplete = [this](TObject*, TVuvCustomWebBrowserNavigateCompleteParams&) { ++completed_; };
    browser_->OnGetCookies = [this](TObject*, const TVuvWebBrowserCookieArray& ACookies) {
      delivered_.push_back(ACookies);
    };
    ShowControl();
    ASSERT_TRUE(PumpMessagesUntil([&] { return initialized_ && completed_ > 0; }, 30s)) << "no engine";
  }

  ::testing::AssertionResult Load(const std::string& url) {
    const int before = completed_;
    browser_->Navigate(runtime::FromUtf8(url));
    if (PumpMessagesUntil([&] { return completed_ > before; }, 30s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no completion for " << url;
  }

  TVuvWebBrowserCookieArray Cookies(const std::string& url = {}) {
    const std::size_t before = delivered_.size();
    browser_->GetCookies(runtime::FromUtf8(url));
    EXPECT_TRUE(PumpMessagesUntil([&] { return delivered_.size() > before; }, 30s));
    // EXPECT_TRUE does not stop the function; after a timeout an empty array is returned, as
    // `delivered_` may have no last element.
    return delivered_.size() > before ? delivered_.back() : TVuvWebBrowserCookieArray{};
  }

  std::string LastCookieHeader() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

  std::mutex mutex_;
  std::string sent_;
  // Declared after `mutex_` and `sent_`, so it is destroyed before them: its handler uses both.
  test_support::LocalSite site_{[this](httplib::Server& server) {
    server.Get("/page.html", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        sent_ = request.get_header_value("Cookie");
      }
      response.set_header("Set-Cookie", "page=p1; Max-Age=3600; Path=/");
      response.set_content("<title>Page</title>", "text/html");
    });
  }};
  int completed_ = 0;
  std::vector<TVuvWebBrowserCookieArray> delivered_;
};

TEST_F(ControlCookies, AnAddedCookieReachesThePageAndIsDeliveredBesideThePagesOwn) {
  const std::string url = site_.Url("/page.html");
  ASSERT_TRUE(Load(url));
  TVuvWebBrowserCookie session;
  session.Name = u"  sid ";
  session.Value = u"s1";
  session.Domain = u"127.0.0.1";
  session.Path = u"/";
  session.SameSite = sstSameSite;
  browser_->AddCookie(session);
  TVuvWebBrowserCookie lasting = session;
  lasting.Name = u"kept";
  lasting.Value = u"k1";
  lasting.HTTPOnly = true;
  lasting.SameSite = sstLax;
  // Whole Unix seconds, one day (86400) ahead. The round trip drops fractions of a second, which
  // lets the delivered expiry be compared exactly below.
  lasting.Expires = UnixToDateTime(DateTimeToUnix(Now(), false) + 86400);
  browser_->AddCookie(lasting);

  const auto cookies = Cookies(url);
  ASSERT_EQ(cookies.size(), 3u);
  bool sawSession = false, sawLasting = false, sawPage = false;
  for (const TVuvWebBrowserCookie& cookie : cookies) {
    SCOPED_TRACE(runtime::ToUtf8(cookie.Name));
    EXPECT_EQ(cookie.Domain, u"127.0.0.1");
    EXPECT_EQ(cookie.Path, u"/");
    if (cookie.Name == u"sid") {
      sawSession = true;
      EXPECT_EQ(cookie.Value, u"s1");
      EXPECT_TRUE(cookie.Session);
      EXPECT_EQ(cookie.Expires, 0) << "a session cookie has no expiry";
      EXPECT_EQ(cookie.SameSite, sstSameSite);
    } else if (cookie.Name == u"kept") {
      sawLasting = true;
      EXPECT_FALSE(cookie.Session);
      EXPECT_EQ(cookie.Expires, lasting.Expires);
      EXPECT_TRUE(cookie.HTTPOnly);
      EXPECT_EQ(cookie.SameSite, sstLax);
    } else if (cookie.Name == u"page") {
      sawPage = true;
      EXPECT_EQ(cookie.Value, u"p1");
      // Dates count in days, so 120.0 / 86400 allows two minutes between the server's Max-Age and
      // this clock reading.
      EXPECT_NEAR(cookie.Expires, UnixToDateTime(DateTimeToUnix(Now(), false) + 3600), 120.0 / 86400);
    }
  }
  EXPECT_TRUE(sawSession && sawLasting && sawPage);

  // `kept` is HTTPOnly and so hidden from scripts, though the request header below carries it.
  // Sorting makes the result independent of cookie order.
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"document.cookie.split('; ').sort().join(' ')"), u"\"page=p1 sid=s1\"");
  // The first load went out before the cookies were added, so a second request is needed to see
  // them sent.
  ASSERT_TRUE(Load(url));
  const std::string header = LastCookieHeader();
  EXPECT_NE(header.find("sid=s1"), std::string::npos) << header;
  EXPECT_NE(header.find("kept=k1"), std::string::npos) << header;

  // The name is given without the spaces it was added with, as the cookie was delivered.
  browser_->DeleteCookie(u"sid", u"127.0.0.1", u"/");
  const auto left = Cookies();
  ASSERT_EQ(left.size(), 2u);
  for (const auto& cookie : left) EXPECT_NE(cookie.Name, u"sid");
  browser_->DeleteAllCookies();
  EXPECT_TRUE(Cookies().empty());
}

}  // namespace
