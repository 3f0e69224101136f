/*
 * Turns the browser's protocol events for one page into the navigation events the host listens to.
 * The calls that start a navigation only send a command; the events that follow carry it on,
 * matched by the loader id kept in state_. A top document goes from its start event through the
 * paused request, the response and the commit to its load event, where the title is read before
 * completion is raised. Completion can be reached from several places, so a flag lets it through
 * once per navigation. Host handlers run inside Raise and may close the session, hence the
 * closed() checks after it.
 */
#include <algorithm>
#include <string_view>

#include "engine/loader/base64.h"
#include "engine/loader/event_args.h"
#include "engine/loader/host_objects.h"
#include "engine/loader/page_scripts.h"
#include "engine/loader/web_error_status.h"
#include "engine/loader/web_resource_request.h"
#include "engine/loader/navigation.h"

namespace engine::loader {

namespace {

// Document requests of these schemes pass Fetch, where a navigation can be
// held until the host has answered NavigationStarting.
bool PassesFetch(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The protocol gives requests' and frames' addresses without their fragment,
// which it keeps apart ("#section"); the engine reports whole addresses.
std::string WithFragment(const nlohmann::json& holder) {
  // A missing key counts as an empty string, so an address without a fragment comes back
  // unchanged.
  return holder.value("url", std::string()) + holder.value("urlFragment", std::string());
}

}  // namespace

Navigation::Navigation(PageSession& session, PageEvents& events, FetchInterception& fetch)
    : session_(session), events_(events) {
  // Wraps a member function in a callback bound to this object, so the handlers can stay ordinary
  // methods. What On returns is kept in registrations_.
  const auto on = [this](const char* method, void (Navigation::*handler)(const Json&)) {
    registrations_.push_back(session_.On(method, [this, handler](const Json& params) { (this->*handler)(params); }));
  };
  on("Page.frameStartedNavigating", &Navigation::OnFrameStartedNavigating);
  on("Network.responseReceived", &Navigation::OnResponseReceived);
  on("Network.loadingFailed", &Navigation::OnLoadingFailed);
  on("Page.frameNavigated", &Navigation::OnFrameNavigated);
  on("Page.navigatedWithinDocument", &Navigation::OnNavigatedWithinDocument);
  on("Page.lifecycleEvent", &Navigation::OnLifecycleEvent);
  // Titles the page reports by itself come in here; RefreshTitle, run at load, is the other way
  // into SetTitle.
  registrations_.push_back(session_.OnBinding(
      kTitleBinding, [this](const Json& params) { SetTitle(params.value("payload", std::string())); }));
  // Lifecycle events are not sent unless asked for, and without them neither DOMContentLoaded nor
  // the load that completes a navigation would arrive.
  session_.AddSetup("Page.setLifecycleEventsEnabled", {{"enabled", true}});
  // Responses and failures are Network events; without this domain an HTTP error would never reach
  // httpStatus.
  session_.AddSetup("Network.enable", Json::object());
  // Documents wait for NavigationStarting.
  session_.AddFetchPattern({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}});
  session_.AddDocumentScript(kTitleBinding, TitleObserverScript());
  fetch.SetStage(FetchInterception::Stage::Navigation,
                 [this](const std::shared_ptr<PausedRequest>& request) { OnRequestPaused(*request); });
}

void Navigation::Navigate(const std::string& address) {
  session_.Send("Page.navigate", {{"url", address}}, [this](const Response& response) {
    // A navigation the browser dropped at once (superseded, blocked) ends
    // here; failures that show an error page end with its load.
    const std::string error = response.result.value("errorText", std::string());
    // The loader id has to match as well: by the time the answer comes, another navigation may be
    // in state_.main, and that one must not be completed as cancelled.
    if (error == "net::ERR_ABORTED" && state_.main &&
        state_.main->loaderId == response.result.value("loaderId", std::string())) {
      CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
  });
}

// Loads the text as a data address; base64 lets any HTML go in without escaping. The address is
// stored before the command goes out, because Reported compares against it to show about:blank
// instead. A later call replaces the stored one.
void Navigation::NavigateToString(const std::string& html) {
  // Sent at once, so it keeps its place among the other navigation calls;
  // NavigationStarting comes when the browser starts it.
  state_.stringUrl = "data:text/html;charset=utf-8;base64," + EncodeBase64(html);
  session_.Send("Page.navigate", {{"url", state_.stringUrl}});
}

void Navigation::NavigateWithRequest(ComPtr<WebResourceRequest> request) {
  // Copied out first, since the move below leaves `request` empty.
  const std::string address = request->uri();
  // Held until OnRequestPaused meets the next top document request; a second call before that
  // replaces it.
  state_.pendingRequest = std::move(request);
  session_.Send("Page.navigate", {{"url", address}});
}

void Navigation::GoInHistory(int offset) {
  session_.Send("Page.getNavigationHistory", Json::object(), [this, offset](const Response& response) {
    if (!response.ok()) return;
    const History history = ReadHistory(response.result);
    const int target = history.index + offset;
    // Positions count in the filtered list from ReadHistory. With two entries and index 1, offset
    // -1 gives target 0 and goes, while offset 1 gives 2 and is dropped. A negative index means
    // there is no current entry to count from.
    if (history.index < 0 || target < 0 || target >= static_cast<int>(history.entryIds.size())) return;
    session_.Send("Page.navigateToHistoryEntry", {{"entryId", history.entryIds[target]}});
  });
}

std::string Navigation::Reported(const std::string& url) const {
  // Without the empty check, an empty address would equal an unset stringUrl and be reported as
  // about:blank.
  return !state_.stringUrl.empty() && url == state_.stringUrl ? std::string("about:blank") : url;
}

bool Navigation::RaiseNavigationStarting(const std::string& uri) {
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(uri));
  events_.navigationStarting.Raise(events_.sender, args.Get());
  // Read right after Raise, so a handler has to cancel before it returns.
  return args->cancelled();
}

bool Navigation::RaiseFrameNavigationStarting(const std::string& uri) {
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(uri));
  events_.frameNavigationStarting.Raise(events_.sender, args.Get());
  return args->cancelled();
}

void Navigation::OnFrameStartedNavigating(const Json& params) {
  const std::string frameId = params.value("frameId", std::string());
  const std::string url = params.value("url", std::string());
  const std::string type = params.value("navigationType", std::string());
  // A move within the document loads nothing, so no load event would complete it, and recording it
  // would cancel the navigation in flight. OnNavigatedWithinDocument takes care of its address.
  if (type == "sameDocument" || type == "historySameDocument") return;
  FrameNavigation navigation;
  navigation.loaderId = params.value("loaderId", std::string());
  navigation.url = Reported(url);
  if (frameId != topFrame()) {
    // These addresses are not held in Fetch, so the starting event is raised here. For http(s)
    // startingRaised is left alone and OnRequestPaused raises the event.
    if (!PassesFetch(url)) {
      navigation.startingRaised = true;
      state_.frames[frameId] = navigation;
      if (RaiseFrameNavigationStarting(navigation.url)) session_.Send("Page.stopLoading", Json::object());
      return;
    }
    state_.frames[frameId] = navigation;
    return;
  }
  // A navigation that is replaced before it ended was cancelled.
  if (state_.main && !state_.main->completed) {
    // Has to come before the assignment below, which overwrites the old record together with its
    // completed flag.
    CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  }
  state_.main = navigation;
  if (!PassesFetch(url)) {
    state_.main->startingRaised = true;
    // A cancelled navigation is stopped in the browser and completed at once; the completed flag
    // then makes later load events of the same loader id pass without effect.
    if (RaiseNavigationStarting(state_.main->url)) {
      session_.Send("Page.stopLoading", Json::object());
      CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
  }
}

void Navigation::OnRequestPaused(PausedRequest& paused) {
  // Other requests are the later stages' to answer.
  if (!paused.isDocument()) return;
  const std::string& url = paused.url();
  const std::string& frameId = paused.frameId();
  bool cancel = false;
  if (frameId == topFrame()) {
    // With no open navigation on record, one is made from the request itself. Its network id
    // serves as the loader id that the response, failure and load events are matched against.
    if (!state_.main || state_.main->completed) {
      state_.main = FrameNavigation{};
      state_.main->loaderId = paused.params().value("networkId", std::string());
    }
    FrameNavigation& main = *state_.main;
    // A redirect raises NavigationStarting again, for its new address.
    if (!main.startingRaised || main.url != url) {
      // Recorded before raising, so a request paused again with the same address does not ask the
      // host twice.
      main.url = url;
      main.startingRaised = true;
      cancel = RaiseNavigationStarting(url);
      // The refusal is remembered: when the browser reports the aborted load, OnLoadingFailed
      // finds failed already set and reports a cancelled operation, whatever the error text says.
      main.failed = main.failed || cancel;
    }
  } else {
    FrameNavigation& frame = state_.frames[frameId];
    if (!frame.startingRaised || frame.url != url) {
      frame.url = url;
      frame.startingRaised = true;
      cancel = RaiseFrameNavigationStarting(url);
    }
  }
  // A handler may have closed the session while it ran; the request is then left alone.
  if (session_.closed()) return;
  if (cancel) return paused.Fail("Aborted");
  // Nothing sent to the host objects' address ever reaches the network.
  if (HostObjects::IsReservedAddress(url)) return paused.Fail("BlockedByClient");
  if (frameId == topFrame() && state_.pendingRequest) {
    // Moved out, so the custom method, body and headers go to one request; the next one finds
    // pendingRequest empty.
    const ComPtr<WebResourceRequest> custom = std::move(state_.pendingRequest);
    Json& next = paused.continuation();
    next["method"] = custom->method();
    // The protocol takes the body in base64. For an empty body the key is left out and the
    // request's own data stands.
    if (!custom->body().empty()) next["postData"] = EncodeBase64(custom->body());
    // Headers given to the protocol replace the whole set, so the request's own have to be merged
    // in.
    next["headers"] = MergedHeaders(paused.request().value("headers", Json::object()), custom->headers());
  }
}

void Navigation::OnResponseReceived(const Json& params) {
  if (params.value("type", std::string()) != "Document") return;
  const std::string requestId = params.value("requestId", std::string());
  // A missing response counts as 0, which the load handler treats like any status below 400.
  const int status = params.contains("response") ? params["response"].value("status", 0) : 0;
  if (state_.main && state_.main->loaderId == requestId) {
    state_.main->httpStatus = status;
    return;
  }
  // The records are keyed by frame id but matched here by loader id, hence the search.
  for (auto& [id, frame] : state_.frames) {
    if (frame.loaderId == requestId) frame.httpStatus = status;
  }
}

void Navigation::OnLoadingFailed(const Json& params) {
  if (params.value("type", std::string()) != "Document") return;
  const std::string requestId = params.value("requestId", std::string());
  const std::string errorText = params.value("errorText", std::string());
  auto status = WebErrorStatusFromNetError(errorText);
  // The browser's canceled flag outranks the error text.
  if (params.value("canceled", false)) status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  if (state_.main && state_.main->loaderId == requestId && !state_.main->completed) {
    if (state_.main->failed) status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;  // the host cancelled
    // Kept for the error page's load event, which then completes the navigation with this status
    // instead of as a success.
    state_.main->failed = true;
    state_.main->status = status;
    // A cancelled navigation shows nothing; any other failure ends once its
    // error page has loaded.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) CompleteNavigation(false, status);
    return;
  }
  for (auto& [id, frame] : state_.frames) {
    if (frame.loaderId == requestId && !frame.completed) CompleteFrame(id, false, status);
  }
}

void Navigation::OnFrameNavigated(const Json& params) {
  if (!params.contains("frame")) return;
  const Json& frame = params["frame"];
  if (frame.value("id", std::string()) != topFrame()) return;
  const std::string unreachable = frame.value("unreachableUrl", std::string());
  // For an error page the address that could not be reached is reported, not the error page's own.
  const std::string url = Reported(unreachable.empty() ? WithFragment(frame) : unreachable);
  if (state_.main && state_.main->loaderId == frame.value("loaderId", std::string())) {
    state_.main->committed = true;
  }
  // The new top document brings its own frames. Events still arriving for the old ones find no
  // record and complete nothing.
  state_.frames.clear();
  // A reload keeps the address, so SourceChanged is left out while ContentLoading below is still
  // raised.
  if (url != source_) {
    source_ = url;
    ComPtr<SourceChangedArgs> args(new SourceChangedArgs(true));
    events_.sourceChanged.Raise(events_.sender, args.Get());
  }
  if (session_.closed()) return;
  ComPtr<ContentLoadingArgs> loading(new ContentLoadingArgs());
  events_.contentLoading.Raise(events_.sender, loading.Get());
  RefreshHistory({});
}

void Navigation::OnNavigatedWithinDocument(const Json& params) {
  if (params.value("frameId", std::string()) != topFrame()) return;
  const std::string url = params.value("url", std::string());
  if (url != source_) {
    source_ = url;
    // False marks a move within the document; OnFrameNavigated passes true for a new one.
    ComPtr<SourceChangedArgs> args(new SourceChangedArgs(false));
    events_.sourceChanged.Raise(events_.sender, args.Get());
  }
  // Such a move can add a history entry even when the address stays the same, so the back and
  // forward flags are read afresh either way.
  if (!session_.closed()) RefreshHistory({});
}

void Navigation::OnLifecycleEvent(const Json& params) {
  const std::string frameId = params.value("frameId", std::string());
  const std::string loaderId = params.value("loaderId", std::string());
  const std::string name = params.value("name", std::string());
  if (frameId != topFrame()) {
    auto it = state_.frames.find(frameId);
    if (name == "load" && it != state_.frames.end() && it->second.loaderId == loaderId && !it->second.completed) {
      const int http = it->second.httpStatus;
      // Status 404 completes the frame as failed with the converted code; 200 completes it as a
      // success with UNKNOWN.
      CompleteFrame(frameId, http < 400, http < 400 ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : WebErrorStatusFromHttpStatus(http));
    }
    return;
  }
  // The loader id keeps late events of a replaced document away from the navigation now on record.
  if (!state_.main || state_.main->loaderId != loaderId || state_.main->completed) return;
  if (name == "DOMContentLoaded" && !state_.main->failed) {
    ComPtr<DOMContentLoadedArgs> args(new DOMContentLoadedArgs());
    events_.domContentLoaded.Raise(events_.sender, args.Get());
  } else if (name == "load") {
    // The title the page ended with is known before the navigation ends.
    RefreshTitle([this] {
      // The title's answer comes later, and the navigation may have been completed or cleared in
      // between.
      if (!state_.main || state_.main->completed) return;
      const FrameNavigation& main = *state_.main;
      // A recorded failure goes before the HTTP status. With failed unset, 503 gives a failure
      // with the converted status and 200 a success.
      if (main.failed) return CompleteNavigation(false, main.status);
      if (main.httpStatus >= 400) return CompleteNavigation(false, WebErrorStatusFromHttpStatus(main.httpStatus));
      CompleteNavigation(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    });
  }
}

void Navigation::CompleteNavigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!state_.main || state_.main->completed) return;
  // Set before Raise, so a handler that leads to another completion cannot get a second event for
  // the same navigation.
  state_.main->completed = true;
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(success, status));
  events_.navigationCompleted.Raise(events_.sender, args.Get());
}

void Navigation::CompleteFrame(const std::string& frameId, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  auto it = state_.frames.find(frameId);
  // The record may be gone since a new top document cleared the frames.
  if (it == state_.frames.end() || it->second.completed) return;
  it->second.completed = true;
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(success, status));
  events_.frameNavigationCompleted.Raise(events_.sender, args.Get());
}

void Navigation::RefreshHistory(std::function<void()> then) {
  // The deadline is fixed once and handed on through the retries, so the time covers all attempts
  // together, not each one.
  RefreshHistory(std::move(then), std::chrono::steady_clock::now() + kHistoryRetryTime);
}

void Navigation::RefreshHistory(std::function<void()> then, std::chrono::steady_clock::time_point giveUp) {
  session_.SendAndHold("Page.getNavigationHistory", Json::object(),
              [this, then = std::move(then), giveUp](const Response& response) mutable {
                // Right at a commit the page may not answer yet ("not attached
                // to an active page"); it does a moment later.
                if (!response.ok() && !response.error->browserGone && std::chrono::steady_clock::now() < giveUp) {
                  // The callback travels on with the retry and runs after the last attempt; the
                  // lambda is mutable so that it can be moved.
                  return RefreshHistory(std::move(then), giveUp);
                }
                if (response.ok()) {
                  if (!historyStarted_) {
                    // Whatever precedes the first document the host sees was there before it.
                    historyStarted_ = true;
                    const int current = response.result.value("currentIndex", 0);
                    const Json entries = response.result.value("entries", Json::array());
                    // With currentIndex 1 and entries 5 and 7, entry 5 is noted as initial. Only
                    // the first good answer does this; with currentIndex 0 nothing is noted, then
                    // or later.
                    for (int i = 0; i < current && i < static_cast<int>(entries.size()); ++i) {
                      initialEntryIds_.push_back(entries[i].value("id", 0));
                    }
                  }
                  const History history = ReadHistory(response.result);
                  canGoBack_ = history.index > 0;
                  canGoForward_ = history.index + 1 < static_cast<int>(history.entryIds.size());
                  ComPtr<EmptyArgs> args(new EmptyArgs());
                  events_.historyChanged.Raise(events_.sender, static_cast<IUnknown*>(args.Get()));
                }
                // Runs also when the history could not be read, so whoever waits for it goes on.
                if (then) then();
              });
}

// Leaves out the initial entries and shifts the current index to fit. With entries 5, 7, 9,
// currentIndex 2 and 5 noted as initial, the list becomes 7, 9 and the index 1, which is entry 9
// again.
Navigation::History Navigation::ReadHistory(const Json& result) const {
  History history;
  history.index = result.value("currentIndex", -1);
  int position = 0;
  for (const Json& entry : result.value("entries", Json::array())) {
    const int id = entry.value("id", 0);
    if (std::find(initialEntryIds_.begin(), initialEntryIds_.end(), id) != initialEntryIds_.end()) {
      if (position < result.value("currentIndex", -1)) --history.index;
    } else {
      history.entryIds.push_back(id);
    }
    ++position;
  }
  return history;
}

void Navigation::RefreshTitle(std::function<void()> then) {
  session_.SendAndHold("Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
              [this, then = std::move(then)](const Response& response) {
                // A script error, or a title that is not a string, leaves title_ as it was.
                if (response.ok() && !response.result.contains("exceptionDetails")) {
                  const Json& result = response.result.value("result", Json::object());
                  if (result.contains("value") && result["value"].is_string()) SetTitle(result["value"]);
                }
                // Has to run on failure too, because the navigation's completion waits in this
                // callback.
                if (then) then();
              });
}

void Navigation::SetTitle(const std::string& title) {
  // A document without a title goes by its address.
  const std::string shown = title.empty() ? source_ : title;
  // The binding and RefreshTitle may both report the same title; only a change raises the event.
  if (shown == title_) return;
  title_ = shown;
  ComPtr<EmptyArgs> args(new EmptyArgs());
  events_.documentTitleChanged.Raise(events_.sender, static_cast<IUnknown*>(args.Get()));
}

}  // namespace engine::loader
