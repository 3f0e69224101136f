#pragma once
// The host's resource filters: requests of the page that match one (an
// address pattern and a resource context) raise WebResourceRequested, whose
// handlers may answer them with a response of their own; unanswered, they go
// on to the network. The filters are the last stage of the page's Fetch
// interception: navigation has let a document go ahead before, and the
// engine's own reserved addresses never reach them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loader/fetch_interception.h"
#include "engine/loader/page_events.h"

namespace engine::loader {

class WebResourceFilters {
 public:
  WebResourceFilters(PageEvents& events, FetchInterception& fetch);
  WebResourceFilters(const WebResourceFilters&) = delete;
  WebResourceFilters& operator=(const WebResourceFilters&) = delete;

  // E_INVALIDARG for an empty pattern or an unknown context; a filter added
  // twice is kept once.
  HRESULT Add(const std::string& pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  // ERROR_NOT_FOUND when no such filter was added.
  HRESULT Remove(const std::string& pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);

  // `pattern`'s "*" stands for any run of characters; letters match either
  // case in the address's scheme and host, and only their own case after.
  static bool Matches(std::string_view pattern, std::string_view url);
  // The context of a request of the protocol's resource type.
  static COREWEBVIEW2_WEB_RESOURCE_CONTEXT ContextOf(std::string_view resourceType);

 private:
  struct Filter {
    std::string pattern;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    bool operator==(const Filter&) const = default;
  };
  void OnRequestPaused(const std::shared_ptr<PausedRequest>& request);
  // The requests Fetch pauses for the filters: those of the filters'
  // resource types, the addresses matched here.
  void UpdatePatterns();

  PageEvents& events_;
  FetchInterception& fetch_;
  std::vector<Filter> filters_;
};

}  // namespace engine::loader
