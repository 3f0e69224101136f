#pragma once
// The page's Fetch interception, shared by the concerns that pause requests:
// navigation (documents wait for NavigationStarting), host objects (their
// reserved address), virtual hosts (their folders' files) and the host's
// resource filters. Each paused request
// goes through their stages in a fixed order until one answers it or takes
// it to answer later; a request no stage answered goes on, with whatever
// the stages changed on the way. So every paused request gets exactly one
// answer.
//
// The patterns the concerns need at the start go with the session's setup
// (PageSession::AddFetchPattern); the filters' patterns change while the
// page lives and are sent at once.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/loader/lifetime.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

// One request held by Fetch.requestPaused, answered once: continued, failed
// or fulfilled. One that is let go of unanswered goes on.
class PausedRequest {
 public:
  using Json = nlohmann::json;

  // `askedUrl`: see askedUrl().
  PausedRequest(PageSession& session, Json params, std::string askedUrl = {});
  PausedRequest(const PausedRequest&) = delete;
  PausedRequest& operator=(const PausedRequest&) = delete;
  ~PausedRequest();

  const Json& params() const { return params_; }
  const Json& request() const { return request_; }
  const std::string& requestId() const { return requestId_; }
  // The whole address, with its fragment.
  const std::string& url() const { return url_; }
  // At the response stage, the address the page asked for where a stage sent
  // the request elsewhere (a virtual host's file); empty otherwise.
  const std::string& askedUrl() const { return askedUrl_; }
  const std::string& resourceType() const { return resourceType_; }
  const std::string& frameId() const { return frameId_; }
  bool isDocument() const { return resourceType_ == "Document"; }
  // Paused with its response (or its failure), not before it is sent.
  bool responseStage() const { return IsResponseStage(params_); }
  static bool IsResponseStage(const Json& params) {
    return params.contains("responseStatusCode") || params.contains("responseErrorReason");
  }
  // The body the page sent, whole; empty for none.
  std::string body() const;

  // What the request goes on with besides its id (Fetch.continueRequest's
  // method, postData, headers); stages fill it in on the way.
  Json& continuation() { return continuation_; }

  void Continue();
  // `reason` is the protocol's Network.ErrorReason.
  void Fail(const std::string& reason);
  // `headers` the protocol's list of {name, value}; `body` raw bytes.
  void Fulfill(int status, const std::string& reasonPhrase, Json headers, const std::string& body);
  bool answered() const { return answered_; }
  // A stage answers later: the stages after it never see the request.
  void Hold() { held_ = true; }
  bool settled() const { return answered_ || held_; }

 private:
  void Answer(const std::string& method, Json params);

  PageSession& session_;
  Lifetime::Token sessionAlive_;
  Json params_;
  Json request_;
  std::string requestId_;
  std::string url_;
  std::string askedUrl_;
  std::string resourceType_;
  std::string frameId_;
  Json continuation_ = Json::object();
  bool answered_ = false;
  bool held_ = false;
};

class FetchInterception {
 public:
  using Json = nlohmann::json;
  // In the order they see a request.
  // Downloads come first: they alone take responses (the response stage),
  // and their own range requests.
  enum class Stage { Downloads, Navigation, HostObjects, VirtualHosts, HostFilters };
  // Answers the request, leaves it to the next stage, or holds it and keeps
  // the pointer to answer it later.
  using Handler = std::function<void(const std::shared_ptr<PausedRequest>& request)>;

  explicit FetchInterception(PageSession& session);
  FetchInterception(const FetchInterception&) = delete;
  FetchInterception& operator=(const FetchInterception&) = delete;

  // One handler per stage; it stays until this goes.
  void SetStage(Stage stage, Handler handler);
  // Patterns of the host's filters, in place of the last ones given.
  void SetLivePatterns(Json patterns) { SetStagePatterns(Stage::HostFilters, std::move(patterns)); }
  // Patterns a stage needs while the page lives, in place of its last ones.
  void SetStagePatterns(Stage stage, Json patterns);

 private:
  void OnRequestPaused(const Json& params);

  PageSession& session_;
  std::map<Stage, Handler> stages_;
  // Documents a stage sent elsewhere, until their response: request id ->
  // the address asked.
  std::map<std::string, std::string> sentElsewhere_;
  std::map<Stage, Json> livePatterns_;
  PageSession::Registration paused_;
};

}  // namespace engine::loader
