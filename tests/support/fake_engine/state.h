#pragma once
// What every object of one fake engine shares: the call log, the failures the
// test asked for, the described site and the objects alive. Objects hold it
// by shared pointer, so it outlives the Engine as long as any object lives.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/public/webview2.h"

namespace fake_engine {

class Environment;
class Controller;
class WebView;

// One call on a fake object: "ICoreWebView2::Navigate" and its arguments as
// text (strings as they are or "null", Booleans "true"/"false", numbers and
// enumerations in decimal, interfaces "object"/"null", RECT "l,t,r,b").
struct Call {
  std::string name;
  std::vector<std::string> args;
};

// A failure the test asked for: at once (the call returns it) or in the
// completion (the call succeeds, its handler gets the failure). Calls without
// a completion fail at once either way.
enum class FailWhen { AtOnce, InCompletion };
enum class FailTimes { Once, Always };

struct Failure {
  HRESULT hr = E_FAIL;
  FailWhen when = FailWhen::AtOnce;
  FailTimes times = FailTimes::Always;
};

// A described page: its title (empty: the page has none, and its address
// stands in) and the addresses shown in its frames.
struct Page {
  std::string title;
  std::vector<std::string> childFrames;
};

// A stored cookie; expires -1 for a session cookie.
struct CookieData {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  double expires = -1;
  BOOL httpOnly = FALSE;
  COREWEBVIEW2_COOKIE_SAME_SITE_KIND sameSite = COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX;
  BOOL secure = FALSE;
};

struct DevToolsAnswer {
  HRESULT hr = S_OK;
  std::string json;
};

struct State {
  std::vector<Call> calls;
  std::map<std::string, Failure, std::less<>> failures;
  std::vector<GUID> lackedInterfaces;

  std::optional<std::string> browserVersion = "1.2.3.4";
  bool simulateNavigation = true;
  // Off until a page or refusal is described: then every address loads.
  bool siteMode = false;
  std::map<std::string, Page, std::less<>> pages;
  std::set<std::string, std::less<>> refused;
  std::map<std::string, std::optional<std::string>, std::less<>> scripts;
  std::map<std::string, DevToolsAnswer, std::less<>> devToolsAnswers;
  // The profile's cookie store, shared by every web view.
  std::vector<CookieData> cookies;

  // Weak: each object adds itself when made and removes itself when freed.
  std::vector<Environment*> environments;
  std::vector<Controller*> controllers;
  std::vector<WebView*> webViews;

  // The failure to apply to this call, if any; a "once" failure is used up.
  std::optional<Failure> TakeFailure(std::string_view name);
  bool Lacks(const GUID& iid) const;
};

}  // namespace fake_engine
