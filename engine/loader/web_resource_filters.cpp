#include "engine/loader/web_resource_filters.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/loader/base64.h"
#include "engine/loader/web_resource_requested_args.h"

namespace engine::loader {

namespace {

using Json = nlohmann::json;

struct TypeContext {
  std::string_view type;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};
// The protocol's resource types (Network.ResourceType) with a context of
// their own; any other is OTHER.
constexpr TypeContext kTypeContexts[] = {
    {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
    {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
    {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
    {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
    {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
    {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
    {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
    {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
    {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
    {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
    {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
};

std::string_view TypeOf(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  for (const TypeContext& entry : kTypeContexts) {
    if (entry.context == context) return entry.type;
  }
  return {};
}

// Where the scheme and host end: letters before there match either case.
std::size_t CaselessEnd(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    const auto colon = url.find(':');
    return colon == std::string_view::npos ? 0 : colon;
  }
  const auto end = url.find_first_of("/?#", scheme + 3);
  return end == std::string_view::npos ? url.size() : end;
}

// The request as the host sees it: as it will leave, with what navigation
// changed on it (a host's own request to navigate with).
ComPtr<WebResourceRequest> HostRequest(PausedRequest& paused) {
  const Json& request = paused.request();
  const Json& next = paused.continuation();
  ComPtr<HttpRequestHeaders> headers(new HttpRequestHeaders());
  if (next.contains("headers")) {
    for (const Json& header : next["headers"]) {
      headers->Set(header.value("name", std::string()), header.value("value", std::string()));
    }
  } else {
    const Json sent = request.value("headers", Json::object());
    for (const auto& [name, value] : sent.items()) {
      if (value.is_string()) headers->Set(name, value.get<std::string>());
    }
  }
  std::string body = paused.body();
  if (next.contains("postData")) body = DecodeBase64(next.value("postData", std::string())).value_or(std::string());
  const std::string method = next.value("method", request.value("method", std::string("GET")));
  return ComPtr<WebResourceRequest>(new WebResourceRequest(paused.url(), method, std::move(body), std::move(headers)));
}

// The host's answer: its response, or the request goes on with the headers
// the host set on it.
void AnswerFromHost(PausedRequest& paused, const WebResourceRequestedArgs& args,
                    const HttpRequestHeaders::List& headersBefore) {
  if (const ComPtr<WebResourceResponse>& response = args.response()) {
    return paused.Fulfill(response->status(), response->reasonPhrase(), response->ProtocolHeaders(), response->body());
  }
  const HttpRequestHeaders::List& headers = args.request()->headers();
  if (headers != headersBefore) {
    Json list = Json::array();
    for (const auto& [name, value] : headers) list.push_back({{"name", name}, {"value", value}});
    paused.continuation()["headers"] = std::move(list);
  }
  paused.Continue();
}

}  // namespace

WebResourceFilters::WebResourceFilters(PageEvents& events, FetchInterception& fetch) : events_(events), fetch_(fetch) {
  fetch.SetStage(FetchInterception::Stage::HostFilters,
                 [this](const std::shared_ptr<PausedRequest>& request) { OnRequestPaused(request); });
}

HRESULT WebResourceFilters::Add(const std::string& pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (pattern.empty() || context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
      context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
    return E_INVALIDARG;
  }
  const Filter filter{pattern, context};
  if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end()) return S_OK;
  filters_.push_back(filter);
  UpdatePatterns();
  return S_OK;
}

HRESULT WebResourceFilters::Remove(const std::string& pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  const auto found = std::find(filters_.begin(), filters_.end(), Filter{pattern, context});
  if (found == filters_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  filters_.erase(found);
  UpdatePatterns();
  return S_OK;
}

bool WebResourceFilters::Matches(std::string_view pattern, std::string_view url) {
  const std::size_t caseless = CaselessEnd(url);
  const auto same = [&](char wanted, std::size_t at) {
    if (at >= caseless) return wanted == url[at];
    return std::tolower(static_cast<unsigned char>(wanted)) == std::tolower(static_cast<unsigned char>(url[at]));
  };
  // The last "*" seen takes one more character each time what follows it
  // fails: linear in the address for each star.
  std::size_t p = 0;
  std::size_t u = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && same(pattern[p], u)) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT WebResourceFilters::ContextOf(std::string_view resourceType) {
  for (const TypeContext& entry : kTypeContexts) {
    if (entry.type == resourceType) return entry.context;
  }
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

void WebResourceFilters::UpdatePatterns() {
  // Fetch's own patterns differ from the filters' (case, "?"), so it pauses
  // every request of the filters' types and the addresses are matched here.
  Json patterns = Json::array();
  const auto add = [&](Json pattern) {
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(std::move(pattern));
  };
  for (const Filter& filter : filters_) {
    const std::string_view type = TypeOf(filter.context);
    // ALL and OTHER take types without a context of their own too.
    if (type.empty()) {
      add({{"urlPattern", "*"}, {"requestStage", "Request"}});
    } else {
      add({{"urlPattern", "*"}, {"resourceType", std::string(type)}, {"requestStage", "Request"}});
    }
  }
  fetch_.SetLivePatterns(std::move(patterns));
}

void WebResourceFilters::OnRequestPaused(const std::shared_ptr<PausedRequest>& paused) {
  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = ContextOf(paused->resourceType());
  // Matched without the fragment, which never leaves the page.
  const std::string url = paused->request().value("url", std::string());
  const bool matched = std::any_of(filters_.begin(), filters_.end(), [&](const Filter& filter) {
    return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
           Matches(filter.pattern, url);
  });
  if (!matched) return;
  ComPtr<WebResourceRequestedArgs> args(new WebResourceRequestedArgs(HostRequest(*paused), context));
  const HttpRequestHeaders::List headersBefore = args->request()->headers();
  paused->Hold();
  events_.webResourceRequested.Raise(events_.sender, args.Get());
  // The answer may come after the view has gone: it holds only the request,
  // which then has nobody to answer.
  WebResourceRequestedArgs* const raw = args.Get();
  args->Settle([paused, raw, headersBefore] { AnswerFromHost(*paused, *raw, headersBefore); });
}

}  // namespace engine::loader
