#pragma once
// The page's protocol session: commands sent on the page target's flat
// session, and its events handed to the handlers registered for their name,
// in arrival order, on the creating thread. Each of the page's concerns
// (navigation, host objects, web messages, frames, input, emulation) is a
// class of its own that registers the events it handles and the setup it
// needs in its constructor; a registration ends with its owner.
//
// Answers and events hold the session weakly (lifetime.h) and keep the
// session's owner (the web view) referenced while they run, so a host
// handler that releases the view cannot free it under them.
//
// Events that arrive while the session waits for a state it needs first
// (SendAndHold: history, title) are held back and handled in arrival order
// afterwards, so handlers always see up-to-date state.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/lifetime.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

// A view that can no longer be used: closed, or its browser gone.
inline constexpr HRESULT kNotUsable = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// The platform's "not supported" (ERROR_NOT_SUPPORTED): what this browser or
// machine cannot do at all.
inline constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(50);
// What a failed command is to the host: the view unusable once the browser
// is gone, else a plain failure.
inline HRESULT FailureOf(const engine::devtools::CommandResponse& response) {
  return response.error && response.error->browserGone ? kNotUsable : E_FAIL;
}

class PageSession {
 public:
  using Json = nlohmann::json;
  using Response = engine::devtools::CommandResponse;
  using Handler = std::function<void(const Json& params)>;
  using Done = std::function<void(const Response&)>;

  // `owner` is referenced while answers and events run.
  PageSession(engine::devtools::DevToolsConnection* connection, IUnknown* owner);
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;
  ~PageSession();

  // A handler's place in the table; removed when this goes.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept { *this = std::move(other); }
    Registration& operator=(Registration&& other) noexcept;
    ~Registration() { Reset(); }
    void Reset();

   private:
    friend class PageSession;
    Registration(PageSession* session, std::string method, std::int64_t id)
        : session_(session), token_(session->lifetime_.token()), method_(std::move(method)), id_(id) {}
    PageSession* session_ = nullptr;
    Lifetime::Token token_;
    std::string method_;
    std::int64_t id_ = 0;
  };

  // `handler` runs for each event of that name until the registration goes.
  [[nodiscard]] Registration On(const std::string& method, Handler handler);
  // Runtime.bindingCalled of the named binding only.
  [[nodiscard]] Registration OnBinding(const std::string& name, Handler handler);
  // The same, for calls from the top document's own scripts only: every
  // frame has the page's bindings, so where a call came from is checked.
  [[nodiscard]] Registration OnTopDocumentBinding(const std::string& name, Handler handler);
  // Events the page waits on until they are answered: never held behind a
  // command (SendAndHold), whose answer may itself wait on that answer.
  [[nodiscard]] Registration OnAtOnce(const std::string& method, Handler handler);

  // What each page gets before it is handed out, in the order added: a
  // command, a binding with the script that uses it in every new document
  // before the document's own scripts, a pattern of requests the page's
  // Fetch interception pauses. A script given a `world` runs in an isolated
  // world of that name, and only that world has its binding: the page's own
  // scripts can neither reach nor change it.
  void AddSetup(std::string method, Json params);
  void AddDocumentScript(std::string binding, std::string source, std::string world = {});
  void AddFetchPattern(Json pattern);
  // Patterns paused besides those, in place of the last ones given; sent at
  // once when the page is set up already.
  void SetLiveFetchPatterns(Json patterns);

  // Takes the attached session's events from now on.
  void Attach(std::string targetId, std::string sessionId);
  // Sends the setup; `done` gets S_OK, or the first failure.
  void RunSetup(std::function<void(HRESULT)> done);
  // Ends the session's events and holds; answers still come.
  void Close();
  bool closed() const { return closed_; }

  // `done` runs on the creating thread unless the session is gone by then.
  void Send(const std::string& method, Json params, Done done = {});
  // Like Send, but events arriving before the answer wait until `done` ran.
  void SendAndHold(const std::string& method, Json params, Done done);

  engine::devtools::DevToolsConnection* connection() const { return connection_; }
  const std::string& id() const { return sessionId_; }
  // The page target, also the id of its top frame.
  const std::string& targetId() const { return targetId_; }
  const Lifetime& lifetime() const { return lifetime_; }

  // The id of the context when `params` (Runtime.executionContextCreated)
  // announce the main world of the top document.
  std::optional<int> TopDocumentContext(const Json& params) const;

 private:
  struct Entry {
    std::int64_t id;
    Handler handler;
    bool active = true;
  };
  void Remove(const std::string& method, std::int64_t id);
  void OnEvent(const std::string& method, const Json& params);
  void Dispatch(const std::string& method, const Json& params);
  void ReleaseHeld();
  // Fetch.enable with every pattern; nothing when there is none (an empty
  // list would pause every request).
  std::optional<std::pair<std::string, Json>> FetchEnable() const;

  engine::devtools::DevToolsConnection* connection_;
  IUnknown* owner_;
  std::string targetId_;
  std::string sessionId_;
  std::int64_t subscription_ = 0;
  bool closed_ = false;
  std::int64_t lastId_ = 0;
  std::map<std::string, std::vector<std::shared_ptr<Entry>>> handlers_;
  std::vector<std::pair<std::string, Json>> setup_;
  struct DocumentScript {
    std::string binding;
    std::string source;
    std::string world;
  };
  std::vector<DocumentScript> documentScripts_;
  Json fetchPatterns_ = Json::array();
  Json liveFetchPatterns_ = Json::array();
  bool setupSent_ = false;
  int holds_ = 0;
  std::deque<std::pair<std::string, Json>> held_;
  std::set<std::string> atOnce_;
  int topDocumentContext_ = 0;  // the top document's main world; 0: none yet
  Lifetime lifetime_;
};

}  // namespace engine::loader
