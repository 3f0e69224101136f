#pragma once
// The page's requests for permissions: its position, notifications, camera
// and microphone, reading the clipboard, motion and light sensors. The
// browser tells no protocol client of a prompt, so a script in every
// document wraps the asking entry points before the page's own scripts run:
// a request first goes through a binding, the engine raises
// PermissionRequested, and once the host answered (or a deferral completed)
// the answer goes to the browser with Browser.setPermission and the page's
// call goes on to the browser, which gives what it would give after a
// person's answer: the position, the stream, or the API's own denial.
//
// The binding is the only way in and everything it brings is checked here:
// the origin comes from the calling document's context, never from the page,
// and an unknown kind is refused. A request the host leaves at the default
// state is denied without asking anybody. An allow or deny is remembered for
// the origin and kind while the view lives: a later request is answered the
// same way without asking again. A request the engine cannot put to the
// browser (an opaque origin) is refused: the page gets the API's denial.

#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/loader/lifetime.h"
#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class Permissions {
 public:
  Permissions(PageSession& session, PageEvents& events);
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;
  ~Permissions() { lifetime_.End(); }

  // A kind the page's script asks for and the browser's names for it.
  struct Kind;

 private:
  struct Request {
    int context = 0;
    std::string id;  // the page's, unguessable by other scripts
    std::string origin;
    std::string uri;
    const Kind* kind = nullptr;
    bool userInitiated = false;
  };
  void OnContextCreated(const nlohmann::json& params);
  void OnAsked(const nlohmann::json& params);
  void Decided(const Request& request, COREWEBVIEW2_PERMISSION_STATE state);
  // Puts the answer to the browser, then lets the page's call go on.
  void Apply(const Request& request, bool granted);
  // `proceed`: the page's call goes on to the browser; else it is denied
  // in the page.
  void Answer(const Request& request, bool proceed);

  PageSession& session_;
  PageEvents& events_;
  std::map<int, std::string> origins_;  // documents' main worlds: context -> origin
  std::map<std::pair<std::string, int>, bool> decided_;  // origin, kind -> granted
  PageSession::Registration created_, destroyed_, cleared_, asked_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
