/*
 * Carries one page's protocol traffic: commands out through the connection, events in to handlers
 * kept by method name. Setup commands, document scripts and fetch patterns are gathered first;
 * Attach then supplies the target and session ids, and RunSetup sends what was gathered, so it
 * must come after both. An incoming event passes through OnEvent, which queues it while an answer
 * awaited by SendAndHold is outstanding, and then Dispatch. Close ends delivery and drops the
 * queue.
 */
#include "engine/loader/page_session.h"

namespace engine::loader {

PageSession::Registration& PageSession::Registration::operator=(Registration&& other) noexcept {
  if (this == &other) return *this;
  // The handler held so far is removed before the new one is taken over. Emptying the other's
  // session pointer leaves a single owner, so the handler is not removed twice.
  Reset();
  session_ = std::exchange(other.session_, nullptr);
  token_ = std::move(other.token_);
  method_ = std::move(other.method_);
  id_ = std::exchange(other.id_, 0);
  return *this;
}

void PageSession::Registration::Reset() {
  // A registration may outlive its session: the pointer is used only while the token is alive.
  if (session_ && !token_.expired()) session_->Remove(method_, id_);
  session_ = nullptr;
  token_.reset();
}

PageSession::PageSession(engine::devtools::DevToolsConnection* connection, IUnknown* owner)
    : connection_(connection), owner_(owner) {}

PageSession::~PageSession() {
  // Ended before Close, so that guarded callbacks are cut off before the rest is taken down.
  lifetime_.End();
  Close();
}

PageSession::Registration PageSession::On(const std::string& method, Handler handler) {
  const std::int64_t id = ++lastId_;
  handlers_[method].push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
  return Registration(this, method, id);
}

PageSession::Registration PageSession::OnBinding(const std::string& name, Handler handler) {
  // All bindings arrive as the same event, so each handler filters by its own name.
  return On("Runtime.bindingCalled", [name, handler = std::move(handler)](const Json& params) {
    if (params.value("name", std::string()) == name) handler(params);
  });
}

PageSession::Registration PageSession::OnTopDocumentBinding(const std::string& name, Handler handler) {
  return OnBinding(name, [this, handler = std::move(handler)](const Json& params) {
    const int context = params.value("executionContextId", 0);
    // The context is compared at the time of the call, so the check follows the top document
    // across navigations. Zero stands for no known context and is refused even if both sides have
    // it.
    if (context != 0 && context == topDocumentContext_) handler(params);
  });
}

PageSession::Registration PageSession::OnAtOnce(const std::string& method, Handler handler) {
  // Applies to the method as a whole: other handlers of it also get its events during a hold, and
  // it stays so after this registration ends.
  atOnce_.insert(method);
  return On(method, std::move(handler));
}

void PageSession::Remove(const std::string& method, std::int64_t id) {
  auto found = handlers_.find(method);
  if (found == handlers_.end()) return;
  auto& entries = found->second;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if ((*it)->id != id) continue;
    // A dispatch in progress may hold it: it is skipped from now on.
    (*it)->active = false;
    entries.erase(it);
    break;
  }
  if (entries.empty()) handlers_.erase(found);
}

void PageSession::AddSetup(std::string method, Json params) { setup_.emplace_back(std::move(method), std::move(params)); }

void PageSession::AddDocumentScript(std::string binding, std::string source, std::string world) {
  documentScripts_.push_back({std::move(binding), std::move(source), std::move(world)});
}

void PageSession::AddFetchPattern(Json pattern) { fetchPatterns_.push_back(std::move(pattern)); }

void PageSession::SetLiveFetchPatterns(Json patterns) {
  if (patterns == liveFetchPatterns_) return;
  // Read before the new patterns replace the old, to know below whether there is an interception
  // to switch off.
  const bool hadAny = !fetchPatterns_.empty() || !liveFetchPatterns_.empty();
  liveFetchPatterns_ = std::move(patterns);
  // Before the setup the patterns are just stored; RunSetup includes them in its own Fetch.enable.
  if (!setupSent_ || closed_) return;
  if (auto enable = FetchEnable()) return Send(enable->first, std::move(enable->second));
  // Reached when no pattern is left: going from one live pattern to none, with no fixed ones,
  // sends the disable.
  if (hadAny) Send("Fetch.disable", Json::object());
}

std::optional<std::pair<std::string, PageSession::Json>> PageSession::FetchEnable() const {
  Json patterns = fetchPatterns_;
  for (const Json& pattern : liveFetchPatterns_) patterns.push_back(pattern);
  if (patterns.empty()) return std::nullopt;
  return std::make_pair(std::string("Fetch.enable"), Json{{"patterns", std::move(patterns)}});
}

void PageSession::Attach(std::string targetId, std::string sessionId) {
  targetId_ = std::move(targetId);
  sessionId_ = std::move(sessionId);
  subscription_ = connection_->Subscribe(
      sessionId_, {}, lifetime_.Guard([this](const std::string& method, const Json& params) {
        // A handler may release the last outside reference to the owner; this one keeps it alive
        // until the event is done.
        const ComPtr<IUnknown> keep(owner_);
        OnEvent(method, params);
      }));
}

void PageSession::RunSetup(std::function<void(HRESULT)> done) {
  // The base every concern builds on: the page's own events and its scripts'.
  std::vector<std::pair<std::string, Json>> commands = {{"Page.enable", Json::object()},
                                                         {"Runtime.enable", Json::object()}};
  commands.insert(commands.end(), setup_.begin(), setup_.end());
  // One Fetch.enable: each replaces the patterns of the one before.
  if (auto enable = FetchEnable()) commands.push_back(std::move(*enable));
  // From here on SetLiveFetchPatterns sends its changes itself.
  setupSent_ = true;
  for (const DocumentScript& script : documentScripts_) {
    Json binding{{"name", script.binding}};
    Json document{{"source", script.source}, {"runImmediately", true}};
    if (!script.world.empty()) {
      binding["executionContextName"] = script.world;
      document["worldName"] = script.world;
    }
    // The binding goes before its script: the script also runs at once in the current document,
    // and would find no function to report to if the order were reversed.
    commands.push_back({"Runtime.addBinding", std::move(binding)});
    commands.push_back({"Page.addScriptToEvaluateOnNewDocument", std::move(document)});
  }
  // The session takes commands in order: the last answer means all are
  // done; any failure fails the setup.
  auto failure = std::make_shared<HRESULT>(S_OK);
  auto finish = std::make_shared<std::function<void(HRESULT)>>(std::move(done));
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const bool last = i + 1 == commands.size();
    Send(commands[i].first, std::move(commands[i].second), [failure, last, finish](const Response& response) {
      // The first failure is kept; later ones do not overwrite it.
      if (!response.ok() && SUCCEEDED(*failure)) {
        *failure = FailureOf(response);
      }
      if (last) (*finish)(*failure);
    });
  }
}

void PageSession::Close() {
  if (closed_) return;
  // Set first, as the loops in Dispatch and ReleaseHeld test it between events and handlers and
  // stop when a handler closes the session.
  closed_ = true;
  if (subscription_) connection_->Unsubscribe(subscription_);
  subscription_ = 0;
  held_.clear();
}

void PageSession::Send(const std::string& method, Json params, Done done) {
  connection_->SendCommand(method, std::move(params), sessionId_,
                           lifetime_.Guard([owner = owner_, done = std::move(done)](const Response& response) {
                             const ComPtr<IUnknown> keep(owner);
                             if (done) done(response);
                           }));
}

void PageSession::SendAndHold(const std::string& method, Json params, Done done) {
  // Holds are counted, so with two commands outstanding the events wait for both answers. Unlike
  // in Send, `done` must not be empty.
  ++holds_;
  Send(method, std::move(params), [this, done = std::move(done)](const Response& response) {
    // Lowered before `done` runs: if that starts another hold, the count is above zero again and
    // ReleaseHeld leaves the queue waiting.
    --holds_;
    done(response);
    ReleaseHeld();
  });
}

void PageSession::ReleaseHeld() {
  while (holds_ == 0 && !held_.empty() && !closed_) {
    // Moved out of the queue before dispatching, since a handler may call Close, which clears the
    // queue. The conditions are tested anew for each event, because a handler may also start a
    // hold.
    auto [method, params] = std::move(held_.front());
    held_.pop_front();
    Dispatch(method, params);
  }
}

void PageSession::OnEvent(const std::string& method, const Json& params) {
  if (closed_) return;
  if (holds_ > 0 && !atOnce_.contains(method)) {
    held_.emplace_back(method, params);
    return;
  }
  Dispatch(method, params);
}

void PageSession::Dispatch(const std::string& method, const Json& params) {
  // Noted before the handlers run, so they already see the new context. As this happens here and
  // not in OnEvent, a held event changes the context only when its turn comes, in step with the
  // binding calls queued behind it.
  if (method == "Runtime.executionContextCreated") {
    if (const std::optional<int> top = TopDocumentContext(params)) topDocumentContext_ = *top;
  }
  auto found = handlers_.find(method);
  if (found == handlers_.end()) return;
  // Handlers may register and remove others, or end the session.
  const std::vector<std::shared_ptr<Entry>> entries = found->second;
  // The shared entries keep a handler alive while it removes itself. One removed by an earlier
  // handler is skipped through its flag, and one added meanwhile first runs at the next event.
  for (const auto& entry : entries) {
    if (closed_) return;
    if (entry->active) entry->handler(params);
  }
}

std::optional<int> PageSession::TopDocumentContext(const Json& params) const {
  const Json context = params.value("context", Json::object());
  const Json aux = context.value("auxData", Json::object());
  // The top frame's id equals the target's id. Child frames fail the first test, and the separate
  // worlds that document scripts may run in fail the second, as they are not the frame's default
  // context.
  if (aux.value("frameId", std::string()) != targetId_ || !aux.value("isDefault", false)) return std::nullopt;
  return context.value("id", 0);
}

}  // namespace engine::loader
