#pragma once
// The page's navigations: the top document's and its frames', turned from
// the protocol's events into the engine's navigation events, with the
// address, title and history the view's getters answer from. Documents fetched
// over http(s) wait in the page's Fetch interception until the host has
// answered NavigationStarting. The top frame's id is the page target's id.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loader/fetch_interception.h"
#include "engine/loader/navigation_state.h"
#include "engine/loader/web_resource_request.h"
#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class Navigation {
 public:
  using Json = nlohmann::json;
  using Response = PageSession::Response;

  Navigation(PageSession& session, PageEvents& events, FetchInterception& fetch);
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  void Navigate(const std::string& address);
  void NavigateToString(const std::string& html);
  // The next top document request gets the request's method, body and headers.
  void NavigateWithRequest(ComPtr<WebResourceRequest> request);
  // Moves `offset` entries through the history, when there are any.
  void GoInHistory(int offset);
  // Forgets the navigations in flight, at the view's close.
  void Clear() { state_ = {}; }

  const std::string& source() const { return source_; }
  const std::string& title() const { return title_; }
  bool canGoBack() const { return canGoBack_; }
  bool canGoForward() const { return canGoForward_; }

 private:
  void OnFrameStartedNavigating(const Json& params);
  // The first stage of the page's Fetch interception: a document goes ahead
  // only once the host has let it.
  void OnRequestPaused(PausedRequest& request);
  void OnResponseReceived(const Json& params);
  void OnLoadingFailed(const Json& params);
  void OnFrameNavigated(const Json& params);
  void OnNavigatedWithinDocument(const Json& params);
  void OnLifecycleEvent(const Json& params);
  // Raises NavigationStarting; true when a handler cancelled.
  bool RaiseNavigationStarting(const std::string& uri);
  bool RaiseFrameNavigationStarting(const std::string& uri);
  void CompleteNavigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  void CompleteFrame(const std::string& frameId, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  // How long the history is asked for again while the page cannot answer yet
  // (right at a commit): a time, since a busy machine stretches that moment.
  static constexpr std::chrono::seconds kHistoryRetryTime{5};
  void RefreshHistory(std::function<void()> then);
  void RefreshHistory(std::function<void()> then, std::chrono::steady_clock::time_point giveUp);
  void RefreshTitle(std::function<void()> then);
  struct History {
    int index = -1;  // of the current entry in entryIds
    std::vector<int> entryIds;
  };
  History ReadHistory(const Json& result) const;
  void SetTitle(const std::string& title);
  std::string Reported(const std::string& url) const;
  const std::string& topFrame() const { return session_.targetId(); }

  PageSession& session_;
  PageEvents& events_;
  NavigationState state_;
  std::string source_ = "about:blank";
  std::string title_ = "about:blank";
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  // The blank pages the view was created with; not part of its history.
  std::vector<int> initialEntryIds_;
  bool historyStarted_ = false;
  std::vector<PageSession::Registration> registrations_;
};

}  // namespace engine::loader
