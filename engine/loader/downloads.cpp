#include "engine/loader/downloads.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <utility>

#include "engine/loader/direct_transfer.h"
#include "engine/loader/download_names.h"
#include "engine/loader/download_starting_args.h"
#include "engine/loader/downloads_folder.h"
#include "engine/loader/plain_text.h"

namespace engine::loader {

namespace {

// Range requests go out as a fetch of this address from an isolated world;
// the request stage sends them on to the download's own address.
constexpr const char* kRangeAddress = "https://vuv-engine-download.invalid/";
constexpr const char* kRangeWorld = "__vuvEngineDownloads";
// Addresses saved on request go out as a fetch of this address and a number.
constexpr const char* kSaveAddress = "https://vuv-engine-download.invalid/save/";

// The protocol's list of {name, value} as one object of lower-case names.
nlohmann::json HeaderObject(const nlohmann::json& list) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& entry : list) {
    const std::string name = Lower(entry.value("name", std::string()));
    const std::string value = entry.value("value", std::string());
    if (headers.contains(name)) {
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  return headers;
}

std::string MimeTypeOf(const nlohmann::json& headers) {
  std::string type = Lower(headers.value("content-type", std::string()));
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

// Types the browser shows as a page rather than saving.
bool Shown(const std::string& type) {
  if (type.empty()) return true;  // sniffed by the browser
  static const char* const kSavedText[] = {"text/csv", "text/x-csv", "text/comma-separated-values",
                                           "text/tab-separated-values", "text/tsv", "text/calendar",
                                           "text/x-calendar", "text/vcard", "text/x-vcard", "text/rtf",
                                           "text/x-vcf", "text/directory", "text/ldif", "text/qif"};
  if (type.rfind("text/", 0) == 0) {
    return std::none_of(std::begin(kSavedText), std::end(kSavedText), [&](const char* t) { return type == t; });
  }
  if (type.rfind("image/", 0) == 0) return type != "image/tiff" && type != "image/x-xbitmap";
  static const char* const kShown[] = {"application/xhtml+xml", "application/xml", "application/json",
                                       "application/javascript", "application/ecmascript",
                                       "application/x-javascript", "application/rss+xml",
                                       "application/atom+xml", "application/pdf", "multipart/x-mixed-replace",
                                       "video/mp4", "video/webm", "video/ogg", "audio/mpeg", "audio/mp4",
                                       "audio/ogg", "audio/webm", "audio/wav", "audio/x-wav", "audio/flac",
                                       "message/rfc822"};
  if (type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0) return true;
  return std::any_of(std::begin(kShown), std::end(kShown), [&](const char* t) { return type == t; });
}

// Where the browser writes the downloads it makes itself: a folder of the
// profile (the browser has one such folder for all its pages), so that it
// goes with the profile however the program ends; each file leaves it when
// its download ends. Empty when it cannot be made.
std::string BrowserFolderIn(const std::string& userDataFolder) {
  if (userDataFolder.empty()) return {};
  std::string folder = userDataFolder + "/BrowserDownloads";
  struct stat info {};
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // The profile is the user's alone; a link put there is still not followed.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
  return folder;
}

// Whether the address names this machine or a private network. A page may
// not fetch such a place unless it is in one itself (the browser's local
// network access rules), so a range request from the page could fail.
bool IsLocalAddress(const std::string& url) {
  std::string_view host = url;
  const std::size_t scheme = host.find("://");
  if (scheme == std::string_view::npos) return false;
  host.remove_prefix(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (!host.empty() && host.front() == '[') {
    const std::string v6 = Lower(std::string(host.substr(1, host.find(']') - 1)));
    return v6 == "::1" || v6.rfind("fc", 0) == 0 || v6.rfind("fd", 0) == 0 || v6.rfind("fe80", 0) == 0;
  }
  host = host.substr(0, host.find(':'));
  const std::string name = Lower(std::string(host));
  if (name == "localhost" || (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0)) return true;
  unsigned a = 0, b = 0, c = 0, d = 0;
  char end = 0;
  if (std::sscanf(name.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4) return false;
  return a == 127 || a == 10 || a == 0 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

bool HasScheme(const std::string& url, std::string_view scheme) {
  return url.size() > scheme.size() && Lower(url.substr(0, scheme.size())) == scheme;
}

// The browser saves these itself, from the page's own origin.
bool SavedByBrowser(const std::string& url) { return HasScheme(url, "data:") || HasScheme(url, "blob:"); }

// A fetch from the engine's world that settles either way. Not "no-cors":
// the engine would see an opaque response without headers.
std::string FetchScript(const std::string& address) {
  return "fetch(" + nlohmann::json(address).dump() +
         ", {cache: 'no-store', credentials: 'include'}).then(() => true, () => false)";
}

// `location` (a redirect's) as an absolute address against `base`; the
// browser tidies its dots when it sends it.
std::string Resolved(const std::string& base, const std::string& location) {
  if (location.empty()) return {};
  const std::size_t colon = location.find(':');
  if (colon != std::string::npos && colon < location.find_first_of("/?#")) return location;
  const std::size_t scheme = base.find("://");
  if (scheme == std::string::npos) return {};
  if (location.rfind("//", 0) == 0) return base.substr(0, scheme + 1) + location;
  const std::size_t pathStart = base.find_first_of("/?#", scheme + 3);
  const std::string origin = base.substr(0, pathStart);
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (location.front() == '/') return origin + location;
  if (location.front() == '?' || location.front() == '#') return origin + path + location;
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// A free name in the downloads folder for a suggested one.
std::string ProposedPath(const std::string& suggested) {
  return UniquePathIn(DefaultDownloadsFolder(), SanitizeFileName(suggested));
}

// Why a download of a response with this (not 2xx) status ends.
COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON ReasonForStatus(int status) {
  switch (status) {
    case 401:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNAUTHORIZED;
    case 403:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN;
    case 404:
    case 410:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT;
    default:
      return status >= 300 && status < 400 ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNEXPECTED_RESPONSE
                                           : COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED;
  }
}

// The request again, over the engine's own connection: the headers the
// browser sent (its cookies among them) and the body's length and validator.
DirectTransfer::Request DirectRequestFor(const PausedRequest& request, const DownloadOperation::Source& source) {
  DirectTransfer::Request direct;
  direct.url = source.url;
  const nlohmann::json sent = request.request().value("headers", nlohmann::json::object());
  for (const auto& [name, value] : sent.items()) {
    if (value.is_string()) direct.headers.emplace_back(name, value.get<std::string>());
  }
  direct.total = source.totalBytes;
  direct.validator = source.validator;
  return direct;
}


}  // namespace

Downloads::Downloads(PageSession& session, PageEvents& events, FetchInterception& fetch,
                     const std::string& userDataFolder, std::vector<std::string> browserArguments)
    : session_(session),
      events_(events),
      browserFolder_(BrowserFolderIn(userDataFolder)),
      browserArguments_(std::move(browserArguments)) {
  session.AddFetchPattern({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}});
  session.AddFetchPattern({{"urlPattern", std::string(kRangeAddress) + "*"}, {"requestStage", "Request"}});
  fetch.SetStage(FetchInterception::Stage::Downloads,
                 lifetime_.Guard([this](const std::shared_ptr<PausedRequest>& request) { OnRequestPaused(request); }));
  // What the browser saves itself comes to its own folder, under the
  // download's id, and is followed through its events.
  if (!browserFolder_.empty()) {
    session.AddSetup("Browser.setDownloadBehavior",
                     {{"behavior", "allowAndName"}, {"downloadPath", browserFolder_}, {"eventsEnabled", true}});
  } else {
    // Never into a folder of the browser's choosing.
    session.AddSetup("Browser.setDownloadBehavior", {{"behavior", "deny"}});
  }
  registrations_.push_back(session.On("Browser.downloadWillBegin", [this](const Json& params) { OnWillBegin(params); }));
  registrations_.push_back(session.On("Browser.downloadProgress", [this](const Json& params) { OnProgress(params); }));
  registrations_.push_back(session.On("Page.frameAttached", [this](const Json& params) {
    frames_.insert(params.value("frameId", std::string()));
  }));
  registrations_.push_back(session.On("Page.frameDetached", [this](const Json& params) {
    frames_.erase(params.value("frameId", std::string()));
  }));
}

void Downloads::OnWillBegin(const Json& params) {
  // The browser tells every page of its downloads: only this page's are ours.
  const std::string frameId = params.value("frameId", std::string());
  if (frameId != session_.targetId() && !frames_.count(frameId)) return;
  const std::string guid = params.value("guid", std::string());
  if (guid.empty() || guid.find('/') != std::string::npos || guid.find("..") != std::string::npos) return;
  DownloadOperation::Source source;
  source.url = params.value("url", std::string());
  if (source.url.rfind("data:", 0) == 0) {
    source.mimeType = Lower(source.url.substr(5, source.url.find_first_of(";,") - 5));
  }
  std::string name = params.value("suggestedFilename", std::string());
  if (name.empty()) name = FileNameFromUrl(source.url);
  const std::string proposed = ProposedPath(name);
  Begin(DownloadOperation::MadeByBrowser(session_, std::move(source), guid, browserFolder_ + "/" + guid, proposed));
}

void Downloads::OnProgress(const Json& params) {
  const std::string guid = params.value("guid", std::string());
  for (const auto& operation : operations_) {
    if (operation->guid() != guid) continue;
    const ComPtr<DownloadOperation> keep(operation);
    keep->OnBrowserProgress(static_cast<std::int64_t>(params.value("receivedBytes", 0.0)),
                            static_cast<std::int64_t>(params.value("totalBytes", 0.0)),
                            params.value("state", std::string()));
    return;
  }
}

Downloads::~Downloads() {
  lifetime_.End();
  for (const auto& operation : operations_) operation->Detach();
}

bool Downloads::IsDownload(int status, const Json& headers) {
  if (status < 200 || status >= 300 || status == 204 || status == 205) return false;
  if (IsAttachment(headers.value("content-disposition", std::string()))) return true;
  return !Shown(MimeTypeOf(headers));
}

void Downloads::OnRequestPaused(const std::shared_ptr<PausedRequest>& request) {
  const std::string& url = request->url();
  if (!request->responseStage()) {
    if (url.rfind(kSaveAddress, 0) == 0) return OnSaveRequest(*request, url.substr(std::string(kSaveAddress).size()));
    if (url.rfind(kRangeAddress, 0) == 0) OnRangeRequest(*request, url.substr(std::string(kRangeAddress).size()));
    return;
  }
  const Json headers = HeaderObject(request->params().value("responseHeaders", Json::array()));
  if (auto found = rangeRequests_.find(request->requestId()); found != rangeRequests_.end()) {
    ComPtr<DownloadOperation> operation(Find(found->second));
    rangeRequests_.erase(found);
    if (operation) return OnRangeResponse(request, headers, std::move(operation));
    return request->Fail("Aborted");
  }
  if (auto found = saveRequests_.find(request->requestId()); found != saveRequests_.end()) {
    const std::string saveId = found->second;
    saveRequests_.erase(found);
    return OnSaveResponse(request, headers, saveId);
  }
  // Only documents come here; every response stage is answered here, as no
  // other stage expects one.
  if (!request->isDocument() || request->params().contains("responseErrorReason") ||
      !IsDownload(request->params().value("responseStatusCode", 0), headers)) {
    return request->Continue();
  }
  // A virtual host's file is known by the address the page asked for.
  OnDocumentResponse(request, headers, request->askedUrl().empty() ? request->url() : request->askedUrl());
}

void Downloads::OnDocumentResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers,
                                   std::string url) {
  request->Hold();
  DownloadOperation::Source source;
  source.url = std::move(url);
  source.mimeType = MimeTypeOf(headers);
  source.contentDisposition = headers.value("content-disposition", std::string());
  const std::string encoding = Lower(headers.value("content-encoding", std::string("identity")));
  const bool plainBody = encoding.empty() || encoding == "identity";
  // A re-encoded body arrives decoded: its length and offsets are not the
  // server's.
  if (plainBody && headers.contains("content-length")) {
    try {
      source.totalBytes = std::stoll(headers.value("content-length", std::string()));
    } catch (...) {
      source.totalBytes = -1;
    }
  }
  // A body a stage sent elsewhere (a virtual host's file, served once) is
  // not asked for again.
  source.ranges = plainBody && request->askedUrl().empty() &&
                  Lower(headers.value("accept-ranges", std::string())) == "bytes";
  source.validator =
      DirectTransfer::StrongValidator(headers.value("etag", std::string()), headers.value("last-modified", std::string()));

  std::string name = FileNameFromDisposition(source.contentDisposition);
  if (name.empty()) name = FileNameFromUrl(source.url);
  const std::string proposed = ProposedPath(name);

  session_.Send("Fetch.takeResponseBodyAsStream", {{"requestId", request->requestId()}},
                lifetime_.Guard([this, request, source = std::move(source), proposed](const PageSession::Response& r) {
                  const std::string stream = r.result.value("stream", std::string());
                  if (!r.ok() || stream.empty()) return request->Continue();
                  // Ending the navigation ends its transfer, after what is on
                  // the way already; the page's next navigation would end it
                  // too. So where the rest can surely come by a range request,
                  // the navigation ends now, as the page expects; else it
                  // waits for the whole body.
                  const bool get = request->request().value("method", std::string("GET")) == "GET";
                  const bool rangeAfterCut =
                      source.ranges && source.totalBytes >= 0 && get && !IsLocalAddress(source.url);
                  // Over the engine's own connection the navigation ends
                  // once the server's answer fits.
                  const bool direct = source.ranges && source.totalBytes > 0 && !source.validator.empty() &&
                                      get && DirectTransfer::Possible(source.url, browserArguments_);
                  const bool endNow = rangeAfterCut && !direct;
                  if (endNow) request->Fail("Aborted");
                  ComPtr<DownloadOperation> operation(new DownloadOperation(
                      session_, source, stream, endNow ? nullptr : request, proposed));
                  if (endNow) operation->ContinueWithRangeWhenCut();
                  if (direct) operation->OfferDirect(DirectRequestFor(*request, source), rangeAfterCut);
                  Begin(std::move(operation));
                }));
}

void Downloads::Begin(ComPtr<DownloadOperation> operation) {
  Prune();
  operations_.push_back(operation);
  operation->SetRangeFetcher(
      lifetime_.Guard([this](DownloadOperation& op, std::int64_t offset) { FetchRange(op, offset); }));
  ComPtr<DownloadStartingArgs> args(new DownloadStartingArgs(
      ComPtr<ICoreWebView2DownloadOperation>(operation.Get()), operation->resultFilePath(),
      lifetime_.Guard([operation](bool cancel, const std::string& resultFilePath) {
        operation->Start(resultFilePath, cancel);
      })));
  events_.downloadStarting.Raise(events_.sender, static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.Get()));
  args->Raised();
}

void Downloads::FetchRange(DownloadOperation& operation, std::int64_t offset) {
  const int attempt = ++rangeAttempts_;
  rangesAsked_[operation.id()] = {offset, attempt};
  const std::string id = operation.id();
  const std::string address = std::string(kRangeAddress) + id;
  // Only a request that never came fails here; one that came ends with its
  // response.
  auto failed = lifetime_.Guard([this, id, attempt](const PageSession::Response&) {
    const auto asked = rangesAsked_.find(id);
    if (asked == rangesAsked_.end() || asked->second.second != attempt) return;
    rangesAsked_.erase(asked);
    if (DownloadOperation* op = Find(id)) ComPtr<DownloadOperation>(op)->RangeFailed();
  });
  // Settles once the engine answered the request; one that never reached
  // the engine (a page that went away) fails the resume.
  EvaluateInWorld(FetchScript(address), failed);
}

void Downloads::EvaluateInWorld(const std::string& script, std::function<void(const PageSession::Response&)> done) {
  session_.Send(
      "Page.createIsolatedWorld",
      {{"frameId", session_.targetId()}, {"worldName", kRangeWorld}, {"grantUniveralAccess", true}},
      lifetime_.Guard([this, script, done = std::move(done)](const PageSession::Response& world) {
        if (!world.ok()) return done(world);
        session_.Send("Runtime.evaluate",
                      {{"expression", script},
                       {"contextId", world.result.value("executionContextId", 0)},
                       {"awaitPromise", true},
                       {"returnByValue", true},
                       {"userGesture", true}},  // the person asked for it: a download may start
                      done);
      }));
}

bool Downloads::CanSave(const std::string& url) {
  return HasScheme(url, "http://") || HasScheme(url, "https://") || SavedByBrowser(url);
}

bool Downloads::Save(const std::string& url) {
  if (!CanSave(url) || session_.closed()) return false;
  if (SavedByBrowser(url)) {
    // As a link with a download attribute: the browser writes it and tells
    // of it (OnWillBegin).
    const std::string script = "(() => { const link = document.createElement('a'); link.href = " + Json(url).dump() +
                               "; link.download = ''; link.click(); return true; })()";
    EvaluateInWorld(script, [](const PageSession::Response&) {});
    return true;
  }
  FetchToSave(url, 0);
  return true;
}

void Downloads::FetchToSave(const std::string& url, int redirects) {
  const std::string id = std::to_string(++saves_);
  savesAsked_[id] = SaveAsked{url, redirects};
  // The fetch settles once its response was dealt with; one that never got
  // that far (refused before it reached the network) failed.
  EvaluateInWorld(FetchScript(kSaveAddress + id), lifetime_.Guard([this, id](const PageSession::Response&) {
                    const auto asked = savesAsked_.find(id);
                    if (asked == savesAsked_.end()) return;
                    const std::string address = asked->second.url;
                    savesAsked_.erase(asked);
                    std::erase_if(saveRequests_, [&](const auto& entry) { return entry.second == id; });
                    Refuse(address, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
                  }));
}

void Downloads::OnSaveResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers,
                               const std::string& saveId) {
  const auto asked = savesAsked_.find(saveId);
  if (asked == savesAsked_.end()) return request->Fail("Aborted");
  const SaveAsked saved = asked->second;
  const std::string& url = saved.url;
  savesAsked_.erase(asked);
  const int status = request->params().value("responseStatusCode", 0);
  if (request->params().contains("responseErrorReason")) {
    request->Continue();
    return Refuse(url, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
  }
  if (status >= 200 && status < 300 && status != 204 && status != 205) {
    return OnDocumentResponse(request, headers, url);
  }
  request->Fail("Aborted");
  // Followed as a save of its own, so that its response comes here too.
  constexpr int kMostRedirects = 20;
  const std::string next = status >= 300 && status < 400 ? Resolved(url, headers.value("location", std::string()))
                                                         : std::string();
  if (!next.empty() && (HasScheme(next, "http://") || HasScheme(next, "https://")) &&
      saved.redirects < kMostRedirects) {
    return FetchToSave(next, saved.redirects + 1);
  }
  // The server's answer is not the thing: nothing is saved, as the browser
  // would not save an error page for it.
  Refuse(url, ReasonForStatus(status));
}

void Downloads::Refuse(const std::string& url, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  if (session_.closed()) return;
  DownloadOperation::Source source;
  source.url = url;
  const std::string proposed = ProposedPath(FileNameFromUrl(url));
  Begin(DownloadOperation::Refused(session_, std::move(source), proposed, reason));
}

void Downloads::OnSaveRequest(PausedRequest& request, const std::string& saveId) {
  const auto asked = savesAsked_.find(saveId);
  if (asked == savesAsked_.end()) return request.Fail("BlockedByClient");
  saveRequests_[request.requestId()] = saveId;
  request.continuation()["url"] = asked->second.url;
  Json headers = Json::array();
  const Json sent = request.request().value("headers", Json::object());
  for (const auto& [name, value] : sent.items()) {
    if (Lower(name) != "origin") headers.push_back({{"name", name}, {"value", value}});
  }
  request.continuation()["headers"] = std::move(headers);
  request.continuation()["interceptResponse"] = true;
  request.Continue();
}

void Downloads::OnRangeRequest(PausedRequest& request, const std::string& operationId) {
  const auto asked = rangesAsked_.find(operationId);
  DownloadOperation* operation = Find(operationId);
  if (asked == rangesAsked_.end() || !operation) return request.Fail("BlockedByClient");
  const std::int64_t offset = asked->second.first;
  rangesAsked_.erase(asked);
  Json headers = Json::array();
  const Json sent = request.request().value("headers", Json::object());
  for (const auto& [name, value] : sent.items()) {
    const std::string lower = Lower(name);
    if (lower == "range" || lower == "if-range" || lower == "origin") continue;
    headers.push_back({{"name", name}, {"value", value}});
  }
  headers.push_back({{"name", "Range"}, {"value", "bytes=" + std::to_string(offset) + "-"}});
  if (!operation->source().validator.empty()) {
    headers.push_back({{"name", "If-Range"}, {"value", operation->source().validator}});
  }
  rangeRequests_[request.requestId()] = operationId;
  request.continuation()["url"] = operation->source().url;
  request.continuation()["headers"] = std::move(headers);
  request.continuation()["interceptResponse"] = true;
  request.Continue();
}

void Downloads::OnRangeResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers,
                                ComPtr<DownloadOperation> operation) {
  if (request->params().contains("responseErrorReason")) {
    return operation->TakeRangeResponse(0, headers, std::string(), request);
  }
  const int status = request->params().value("responseStatusCode", 0);
  request->Hold();
  session_.Send("Fetch.takeResponseBodyAsStream", {{"requestId", request->requestId()}},
                lifetime_.Guard([request, headers, operation, status](const PageSession::Response& r) {
                  operation->TakeRangeResponse(status, headers, r.ok() ? r.result.value("stream", std::string())
                                                                       : std::string(), request);
                }));
}

DownloadOperation* Downloads::Find(const std::string& id) const {
  for (const auto& operation : operations_) {
    if (operation->id() == id) return operation.Get();
  }
  return nullptr;
}

void Downloads::Prune() {
  std::erase_if(operations_, [](const ComPtr<DownloadOperation>& operation) { return operation->done(); });
}

}  // namespace engine::loader
