// The page's permission requests on the real engine: each reaches the host
// through PermissionRequested, and the page then gets what the browser gives
// after that answer (the position, or the API's own denial). Requests the
// host leaves unanswered are denied.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

// Runs scripts that ask for a permission and checks both sides of each request: what the page's
// promise or callback yields and what the host was shown. SetUp fixes the browser's position and
// registers one handler, which records the request in asked_ and then either applies answer_ or,
// when defer_ is set, parks the deferral and the arguments in members. Tests set those fields
// before the script runs, since the handler reads them when the request arrives. It runs while
// Settle or PumpUntil pumps messages.
struct Asked {
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  bool userInitiated = false;
  // Starts as ALLOW while the test expects DEFAULT, so a get_State that wrote nothing would be
  // noticed.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_ALLOW;  // as the engine reported it
};

// The position the browser reports, and what the page makes of a request.
constexpr const char* kPosition = R"JS(new Promise((resolve) => navigator.geolocation.getCurrentPosition(
    (position) => resolve(position.coords.latitude + "," + position.coords.longitude),
    (error) => resolve("error " + error.code + " " + (error instanceof GeolocationPositionError))))
)JS";

class Permissions : public OnAPage {
 protected:
  void SetUp() override {
    OnAPage::SetUp();
    // An ASSERT in the base SetUp returns from that function only; without this check the code
    // below would run without a loaded page.
    if (HasFatalFailure()) return;
    const nlohmann::json position = {{"latitude", 51.5}, {"longitude", -0.25}, {"accuracy", 10}};
    // A failed call would come back as "failed:" and the error's JSON, so the empty object means
    // the override is in place. From here on a granted request yields 51.5,-0.25.
    ASSERT_EQ(CallDevToolsMethod(webView_.Get(), u"Emulation.setGeolocationOverride", position.dump()), "{}");
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_PermissionRequested(
                  MakeHandler<ICoreWebView2PermissionRequestedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                        Asked asked;
                        LPWSTR uri = nullptr;
                        args->get_Uri(&uri);
                        asked.uri = Text(uri);
                        args->get_PermissionKind(&asked.kind);
                        BOOL userInitiated = FALSE;
                        args->get_IsUserInitiated(&userInitiated);
                        asked.userInitiated = userInitiated != FALSE;
                        // Read before the host answers, so it holds the state the request arrived
                        // with.
                        args->get_State(&asked.state);
                        // Recorded ahead of the branch below, so deferred requests are counted
                        // too.
                        asked_.push_back(asked);
                        if (defer_) {
                          ASSERT_EQ(args->GetDeferral(deferral_.ReleaseAndGetAddressOf()), S_OK);
                          // Holding a reference keeps the arguments usable after the handler
                          // returns, when a test calls put_State on them.
                          deferred_ = ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args);
                          return;
                        }
                        // DEFAULT stands for a host that says nothing: put_State is not called at
                        // all.
                        if (answer_ != COREWEBVIEW2_PERMISSION_STATE_DEFAULT) args->put_State(answer_);
                      })
                      .Get(),
                  &token),
              S_OK);
  }

  // Hides the free function of the same name inside the class, so the call below has to be
  // qualified.
  std::string Settle(const std::string& script, bool gesture = false) {
    return conformance::Settle(webView_.Get(), script, gesture);
  }

  COREWEBVIEW2_PERMISSION_STATE answer_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  bool defer_ = false;
  // Tests also use this as the signal that a request has arrived, by pumping until it is no longer
  // null.
  ComPtr<ICoreWebView2Deferral> deferral_;
  ComPtr<ICoreWebView2PermissionRequestedEventArgs> deferred_;
  std::vector<Asked> asked_;
};

TEST_F(Permissions, ThePageGetsItsPositionOrTheDenialTheHostGave) {
  struct Case {
    const char* host;  // another host name is another origin, asked anew
    COREWEBVIEW2_PERMISSION_STATE answer;
    const char* page;
  };
  const Case cases[] = {
      {"127.0.0.1", COREWEBVIEW2_PERMISSION_STATE_ALLOW, "\"51.5,-0.25\""},
      {"localhost", COREWEBVIEW2_PERMISSION_STATE_DENY, "\"error 1 true\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string url = engine_->Url("/page.html");
    url.replace(url.find("127.0.0.1"), 9, c.host);
    ASSERT_TRUE(NavigateAndWait(url));
    // Emptied for each origin, so the counts below cover this case alone.
    asked_.clear();
    answer_ = c.answer;
    // The expected text carries quotes because Settle returns JSON. Error code 1 is the
    // Geolocation API's "permission denied".
    EXPECT_EQ(Settle(kPosition), c.page);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].uri, url);
    EXPECT_EQ(asked_[0].kind, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION);
    EXPECT_EQ(asked_[0].state, COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
    EXPECT_FALSE(asked_[0].userInitiated);
    // Decided once: the origin is not asked again, and watching gets the
    // same answer.
    answer_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    // With answer_ back at DEFAULT, asking the host again would end in a denial, so the allowed
    // origin still getting its position shows that the first decision was kept.
    EXPECT_EQ(Settle(kPosition), c.page);
    EXPECT_EQ(Settle(R"JS(new Promise((resolve) => {
      const id = navigator.geolocation.watchPosition(
          (position) => { navigator.geolocation.clearWatch(id); resolve(position.coords.latitude + "," + position.coords.longitude); },
          (error) => resolve("error " + error.code + " " + (error instanceof GeolocationPositionError)));
    }))JS"),
              c.page);
    EXPECT_EQ(asked_.size(), 1u);
  }
}

TEST_F(Permissions, NotificationsAskWithTheirKindThePagesAddressAndTheUsersGesture) {
  answer_ = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  EXPECT_EQ(Settle("Notification.requestPermission()", true), "\"granted\"");
  // Querying the state reads the decision without raising the event, which is why one request is
  // expected below.
  EXPECT_EQ(Settle("navigator.permissions.query({name: 'notifications'}).then((status) => status.state)"),
            "\"granted\"");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].uri, engine_->Url("/page.html"));
  EXPECT_EQ(asked_[0].kind, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS);
  EXPECT_TRUE(asked_[0].userInitiated);
}

TEST_F(Permissions, ARequestTheHostLeavesUnansweredIsDeniedAndAskedAgainLater) {
  EXPECT_EQ(Settle("Notification.requestPermission()"), "\"denied\"");
  EXPECT_EQ(Settle(kPosition), "\"error 1 true\"");
  EXPECT_EQ(Settle("Notification.requestPermission()"), "\"denied\"");
  // Three scripts, three events: the second notification request reaches the host again although
  // the first was denied.
  ASSERT_EQ(asked_.size(), 3u);
  EXPECT_EQ(asked_[0].kind, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS);
  EXPECT_EQ(asked_[1].kind, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION);
  // Now the host answers: the earlier denial was nobody's decision.
  answer_ = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  EXPECT_EQ(Settle("Notification.requestPermission()"), "\"granted\"");
}

TEST_F(Permissions, ThePageWaitsForAnAnswerTheHostDeferred) {
  defer_ = true;
  // The trailing 0 lets the script finish at once. Waiting for the promise here, as Settle does,
  // would block, because the answer comes from this same test further down.
  ASSERT_EQ(Evaluate(webView_.Get(), "Notification.requestPermission().then((answer) => { window.answer = answer; }); 0"),
            "0");
  ASSERT_TRUE(PumpUntil([&] { return deferral_.Get() != nullptr; }));
  EXPECT_EQ(Evaluate(webView_.Get(), "String(window.answer)"), "\"undefined\"");
  // The state has to be set before Complete, which hands the answer to the page.
  ASSERT_EQ(deferred_->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW), S_OK);
  ASSERT_EQ(deferral_->Complete(), S_OK);
  // A deferral completes once; the second call is refused.
  EXPECT_EQ(deferral_->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(Settle("new Promise((resolve) => { const look = () => window.answer ? resolve(window.answer) : "
                   "setTimeout(look, 10); look(); })"),
            "\"granted\"");
  // A deferral the host lets go of without completing answers as the host
  // left the arguments: the page is not left waiting.
  deferral_.Reset();
  // Both members are emptied so that the next wait for a non-null deferral sees the new request
  // and not this one.
  deferred_.Reset();
  ASSERT_EQ(Evaluate(webView_.Get(), "navigator.geolocation.getCurrentPosition(() => { window.position = 'got'; }, "
                                     "(error) => { window.position = 'error ' + error.code; }); 0"),
            "0");
  ASSERT_TRUE(PumpUntil([&] { return deferral_.Get() != nullptr; }));
  // No state was put on these arguments, so letting go of them leaves DEFAULT, which the page sees
  // as a denial.
  deferral_.Reset();
  deferred_.Reset();
  EXPECT_EQ(Settle("new Promise((resolve) => { const look = () => window.position ? resolve(window.position) : "
                   "setTimeout(look, 10); look(); })"),
            "\"error 1\"");
}

TEST_F(Permissions, ThePageCannotAskInAnotherOriginsNameOrForAnUnknownKind) {
  // The binding is reachable by the page's scripts; what comes through it
  // is checked: an unknown kind is refused, and the origin is the caller's.
  answer_ = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  const std::string id = "0123456789abcdef0123456789abcdef";
  // Dumped twice: the inner dump turns the object into text, the outer one quotes that text as a
  // JavaScript string, so {"a":1} becomes "{\"a\":1}".
  const auto call = [&](const nlohmann::json& request) {
    return "__vuvEnginePermission(" + nlohmann::json(request.dump()).dump() + "); 0";
  };
  EXPECT_EQ(Evaluate(webView_.Get(), call({{"id", id}, {"kind", "everything"}, {"uri", engine_->Url("/")}})), "0");
  EXPECT_EQ(Evaluate(webView_.Get(), call({{"id", id}, {"kind", "geolocation"}, {"uri", "https://bank.example/"}})),
            "0");
  EXPECT_EQ(Settle(kPosition), "\"51.5,-0.25\"");
  ASSERT_EQ(asked_.size(), 1u) << "the engine asked for a request the page made up";
  const std::string origin = engine_->Url("/");
  EXPECT_EQ(asked_[0].uri, origin.substr(0, origin.size() - 1));
}

}  // namespace
}  // namespace conformance
