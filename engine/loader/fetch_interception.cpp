#include "engine/loader/fetch_interception.h"

#include <utility>

#include "engine/loader/base64.h"

namespace engine::loader {

PausedRequest::PausedRequest(PageSession& session, Json params, std::string askedUrl)
    : session_(session),
      sessionAlive_(session.lifetime().token()),
      params_(std::move(params)),
      askedUrl_(std::move(askedUrl)) {
  request_ = params_.value("request", Json::object());
  requestId_ = params_.value("requestId", std::string());
  // The protocol keeps the fragment apart ("#section"); the engine reports
  // whole addresses.
  url_ = request_.value("url", std::string()) + request_.value("urlFragment", std::string());
  resourceType_ = params_.value("resourceType", std::string());
  frameId_ = params_.value("frameId", std::string());
}

PausedRequest::~PausedRequest() {
  // A host that let go of a request it held without answering: it goes on.
  if (!answered_) Continue();
}

std::string PausedRequest::body() const {
  std::string body = request_.value("postData", std::string());
  if (!body.empty()) return body;
  // Bodies with binary parts come only as entries.
  for (const Json& entry : request_.value("postDataEntries", Json::array())) {
    if (const auto bytes = DecodeBase64(entry.value("bytes", std::string()))) body += *bytes;
  }
  return body;
}

void PausedRequest::Continue() {
  Json params = continuation_;
  Answer("Fetch.continueRequest", std::move(params));
}

void PausedRequest::Fail(const std::string& reason) { Answer("Fetch.failRequest", {{"errorReason", reason}}); }

void PausedRequest::Fulfill(int status, const std::string& reasonPhrase, Json headers, const std::string& body) {
  Json params{{"responseCode", status}, {"responseHeaders", std::move(headers)}, {"body", EncodeBase64(body)}};
  if (!reasonPhrase.empty()) params["responsePhrase"] = reasonPhrase;
  Answer("Fetch.fulfillRequest", std::move(params));
}

void PausedRequest::Answer(const std::string& method, Json params) {
  if (answered_) return;
  answered_ = true;
  // A page that is gone has no requests left to answer.
  if (sessionAlive_.expired() || session_.closed()) return;
  params["requestId"] = requestId_;
  session_.Send(method, std::move(params));
}

FetchInterception::FetchInterception(PageSession& session)
    : session_(session),
      paused_(session.On("Fetch.requestPaused", [this](const Json& params) { OnRequestPaused(params); })) {}

void FetchInterception::SetStage(Stage stage, Handler handler) { stages_[stage] = std::move(handler); }

void FetchInterception::SetStagePatterns(Stage stage, Json patterns) {
  livePatterns_[stage] = std::move(patterns);
  Json all = Json::array();
  for (const auto& [each, list] : livePatterns_) {
    for (const Json& pattern : list) all.push_back(pattern);
  }
  session_.SetLiveFetchPatterns(std::move(all));
}

void FetchInterception::OnRequestPaused(const Json& params) {
  const bool responseStage = PausedRequest::IsResponseStage(params);
  std::string asked;
  if (responseStage) {
    if (const auto found = sentElsewhere_.find(params.value("requestId", std::string())); found != sentElsewhere_.end()) {
      asked = std::move(found->second);
      sentElsewhere_.erase(found);
    }
  }
  auto request = std::make_shared<PausedRequest>(session_, params, std::move(asked));
  const Lifetime::Token alive = session_.lifetime().token();
  for (const auto& [stage, handler] : stages_) {
    handler(request);
    // A stage's host handler may have ended the page.
    if (alive.expired() || session_.closed()) return;
    if (request->settled()) break;
  }
  if (!request->settled()) request->Continue();
  // A document sent elsewhere keeps the address it was asked by for its
  // response stage; one that never gets there is forgotten among the oldest.
  if (!responseStage && request->isDocument() && request->answered() &&
      request->continuation().value("url", request->url()) != request->url()) {
    constexpr std::size_t kMostRemembered = 64;
    if (sentElsewhere_.size() >= kMostRemembered) sentElsewhere_.erase(sentElsewhere_.begin());
    sentElsewhere_[request->requestId()] = request->url();
  }
}

}  // namespace engine::loader
