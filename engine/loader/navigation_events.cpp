// The page's protocol events turned into the engine's navigation and page
// events. The top frame's id is the page target's id.

#include <algorithm>
#include <string_view>

#include "engine/loader/base64.h"
#include "engine/loader/event_args.h"
#include "engine/loader/host_object_scripts.h"
#include "engine/loader/page_scripts.h"
#include "engine/loader/web_error_status.h"
#include "engine/loader/web_resource_request.h"
#include "engine/loader/web_view.h"

namespace engine::loader {

namespace {

// Document requests of these schemes pass Fetch, where a navigation can be
// held until the host has answered NavigationStarting.
bool PassesFetch(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The protocol gives requests' and frames' addresses without their fragment,
// which it keeps apart ("#section"); the engine reports whole addresses.
std::string WithFragment(const nlohmann::json& holder) {
  // Either key may be absent; a holder with neither gives an empty string.
  return holder.value("url", std::string()) + holder.value("urlFragment", std::string());
}

}  // namespace

// Routes one protocol event to its handler by method name; a name not listed has no effect. The
// navigation handlers share the records in navigation_, where an event finds its navigation by
// loader id or frame id.
void WebView::HandleEvent(const std::string& method, const Json& params) {
  if (method == "Page.frameStartedNavigating") {
    OnFrameStartedNavigating(params);
  } else if (method == "Fetch.requestPaused") {
    OnRequestPaused(params);
  } else if (method == "Network.responseReceived") {
    OnResponseReceived(params);
  } else if (method == "Network.loadingFailed") {
    OnLoadingFailed(params);
  } else if (method == "Page.frameNavigated") {
    OnFrameNavigated(params);
  } else if (method == "Page.navigatedWithinDocument") {
    OnNavigatedWithinDocument(params);
  } else if (method == "Page.lifecycleEvent") {
    OnLifecycleEvent(params);
  } else if (method == "Page.screencastFrame") {
    OnScreencastFrame(params);
  } else if (method == "Runtime.bindingCalled") {
    OnBindingCalled(params);
  } else if (method == "Runtime.executionContextCreated") {
    hostObjects_.OnContextCreated(params, targetId_);
  } else if (method == "Inspector.targetCrashed") {
    // The crash is announced to the host and nothing more; the navigation records are not touched
    // here.
    ComPtr<ProcessFailedArgs> args(new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
    processFailed_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  }
}

std::string WebView::Reported(const std::string& url) const {
  // Hides the address kept in stringUrl behind about:blank. An empty stringUrl means none is kept,
  // and without that test an empty address would match it.
  return !navigation_.stringUrl.empty() && url == navigation_.stringUrl ? std::string("about:blank") : url;
}

bool WebView::RaiseNavigationStarting(const std::string& uri) {
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(uri));
  navigationStarting_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  // Handlers leave their answer in the argument object during Raise; one that decides after
  // returning is too late.
  return args->cancelled();
}

bool WebView::RaiseFrameNavigationStarting(const std::string& uri) {
  ComPtr<NavigationStartingArgs> args(new NavigationStartingArgs(uri));
  frameNavigationStarting_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  return args->cancelled();
}

void WebView::OnFrameStartedNavigating(const Json& params) {
  const std::string frameId = params.value("frameId", std::string());
  const std::string url = params.value("url", std::string());
  const std::string type = params.value("navigationType", std::string());
  // These load no document, so a record made for them would wait for a load event that does not
  // come, and would push out the navigation in flight.
  if (type == "sameDocument" || type == "historySameDocument") return;
  FrameNavigation navigation;
  navigation.loaderId = params.value("loaderId", std::string());
  navigation.url = Reported(url);
  if (frameId != targetId_) {
    // Addresses outside http(s) do not stop in Fetch, so the host is asked here. startingRaised
    // notes that it has been.
    if (!PassesFetch(url)) {
      navigation.startingRaised = true;
      navigation_.frames[frameId] = navigation;
      if (RaiseFrameNavigationStarting(navigation.url)) Send("Page.stopLoading", Json::object());
      return;
    }
    // Recorded without asking the host yet; OnRequestPaused does that when the frame's request
    // stops in Fetch.
    navigation_.frames[frameId] = navigation;
    return;
  }
  // A navigation that is replaced before it ended was cancelled.
  if (navigation_.main && !navigation_.main->completed) {
    // Done while the old record is still in place, since CompleteNavigation works on
    // navigation_.main and the next assignment replaces it.
    CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  }
  navigation_.main = navigation;
  if (!PassesFetch(url)) {
    navigation_.main->startingRaised = true;
    if (RaiseNavigationStarting(navigation_.main->url)) {
      Send("Page.stopLoading", Json::object());
      // Completed here rather than on a later failure event; should one come, the completed flag
      // makes it pass unheeded.
      CompleteNavigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
  }
}

// Answers a paused request. The browser holds it until it is continued, failed or fulfilled, so
// each way out has to see to an answer, except once the view is closed. Documents ask the host
// first; other requests go straight on or to the host objects.
void WebView::OnRequestPaused(const Json& params) {
  const std::string requestId = params.value("requestId", std::string());
  // The conditional yields a temporary, which the reference keeps alive to the end of the method.
  const Json& request = params.contains("request") ? params["request"] : Json::object();
  const std::string url = WithFragment(request);
  const std::string frameId = params.value("frameId", std::string());
  const bool document = params.value("resourceType", std::string()) == "Document";
  // Requests to the host objects' address are answered by them, whoever
  // asks; a document sent there still raises NavigationStarting, then fails
  // below, so nothing there ever reaches the network.
  if (!document && HostObjects::IsReservedAddress(url)) {
    hostObjects_.OnRequestPaused(params, targetId_);
    return;
  }
  if (!document) {
    // Sent with the id alone, which lets the request go on unchanged.
    Send("Fetch.continueRequest", {{"requestId", requestId}});
    return;
  }
  bool cancel = false;
  if (frameId == targetId_) {
    // A document request can find no open navigation on record. The new record takes the network
    // id as its loader id, so that the response, failure and load events can be matched to it.
    if (!navigation_.main || navigation_.main->completed) {
      navigation_.main = FrameNavigation{};
      navigation_.main->loaderId = params.value("networkId", std::string());
    }
    FrameNavigation& main = *navigation_.main;
    // A redirect raises NavigationStarting again, for its new address.
    if (!main.startingRaised || main.url != url) {
      // The address and the flag are set before the handlers run. A second pause with the same
      // address then skips the event, while a redirect from http to https differs and raises it
      // again.
      main.url = url;
      main.startingRaised = true;
      cancel = RaiseNavigationStarting(url);
      // Tells OnLoadingFailed that the host refused, so the failure that follows is reported as a
      // cancelled operation. The `||` keeps a failure noted earlier.
      main.failed = main.failed || cancel;
    }
  } else {
    // Creates the record when the frame has none yet; the checks below then treat it like any
    // other.
    FrameNavigation& frame = navigation_.frames[frameId];
    if (!frame.startingRaised || frame.url != url) {
      frame.url = url;
      frame.startingRaised = true;
      cancel = RaiseFrameNavigationStarting(url);
    }
  }
  // Handlers can close the view from inside the event, and then no command should follow.
  if (closed_) return;
  if (cancel) {
    // The failure comes back as a loadingFailed event, and for the top frame that event completes
    // the navigation.
    Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}});
    return;
  }
  if (HostObjects::IsReservedAddress(url)) {
    Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "BlockedByClient"}});
    return;
  }
  Json next{{"requestId", requestId}};
  // The waiting request is meant for the top document; a frame's document paused earlier leaves it
  // in place.
  if (frameId == targetId_ && navigation_.pendingRequest) {
    // Taken out by the move, so it shapes a single request.
    const ComPtr<WebResourceRequest> custom = std::move(navigation_.pendingRequest);
    next["method"] = custom->method();
    // postData goes over the protocol in base64. Leaving the key out for an empty body keeps the
    // data the request already has.
    if (!custom->body().empty()) next["postData"] = EncodeBase64(custom->body());
    // A headers entry replaces all of the request's headers, so both sets are merged into one.
    next["headers"] = MergedHeaders(request.value("headers", Json::object()), custom->headers());
  }
  Send("Fetch.continueRequest", std::move(next));
}

void WebView::OnResponseReceived(const Json& params) {
  if (params.value("type", std::string()) != "Document") return;
  const std::string requestId = params.value("requestId", std::string());
  // Without a response the status is 0, below the 400 at which a load counts as failed.
  const int status = params.contains("response") ? params["response"].value("status", 0) : 0;
  if (navigation_.main && navigation_.main->loaderId == requestId) {
    // Only stored here; the load event decides with it whether the navigation succeeded, since an
    // HTTP error still brings a page to show.
    navigation_.main->httpStatus = status;
    return;
  }
  for (auto& [id, frame] : navigation_.frames) {
    if (frame.loaderId == requestId) frame.httpStatus = status;
  }
}

void WebView::OnLoadingFailed(const Json& params) {
  if (params.value("type", std::string()) != "Document") return;
  const std::string requestId = params.value("requestId", std::string());
  const std::string errorText = params.value("errorText", std::string());
  auto status = WebErrorStatusFromNetError(errorText);
  // Takes precedence over whatever the error text was converted to.
  if (params.value("canceled", false)) status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  if (navigation_.main && navigation_.main->loaderId == requestId && !navigation_.main->completed) {
    if (navigation_.main->failed) status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;  // the host cancelled
    navigation_.main->failed = true;
    // Stays on the record until the error page has loaded, when OnLifecycleEvent reports it in
    // place of a success.
    navigation_.main->status = status;
    // A cancelled navigation shows nothing; any other failure ends once its
    // error page has loaded.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) CompleteNavigation(false, status);
    return;
  }
  for (auto& [id, frame] : navigation_.frames) {
    // A frame ends at once on any failure, without waiting for an error page as the top document
    // does.
    if (frame.loaderId == requestId && !frame.completed) CompleteFrame(id, false, status);
  }
}

void WebView::OnFrameNavigated(const Json& params) {
  if (!params.contains("frame")) return;
  const Json& frame = params["frame"];
  // Commits of child frames change neither the view's address nor its history flags here.
  if (frame.value("id", std::string()) != targetId_) return;
  const std::string unreachable = frame.value("unreachableUrl", std::string());
  // An error page carries the address that failed in unreachableUrl, and that is what the host
  // should see as the source.
  const std::string url = Reported(unreachable.empty() ? WithFragment(frame) : unreachable);
  if (navigation_.main && navigation_.main->loaderId == frame.value("loaderId", std::string())) {
    navigation_.main->committed = true;
  }
  // Frames of the document just left are forgotten, so their late events raise no completion.
  navigation_.frames.clear();
  // Loading the same address again raises ContentLoading but no SourceChanged.
  if (url != source_) {
    source_ = url;
    ComPtr<SourceChangedArgs> args(new SourceChangedArgs(true));
    sourceChanged_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  }
  // A SourceChanged handler may have closed the view.
  if (closed_) return;
  ComPtr<ContentLoadingArgs> loading(new ContentLoadingArgs());
  contentLoading_.Raise(static_cast<ICoreWebView2*>(this), loading.Get());
  RefreshHistory({});
}

void WebView::OnNavigatedWithinDocument(const Json& params) {
  if (params.value("frameId", std::string()) != targetId_) return;
  const std::string url = params.value("url", std::string());
  if (url != source_) {
    source_ = url;
    ComPtr<SourceChangedArgs> args(new SourceChangedArgs(false));
    sourceChanged_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  }
  // Read again even for an unchanged address, as a script can add an entry without altering it.
  if (!closed_) RefreshHistory({});
}

void WebView::OnLifecycleEvent(const Json& params) {
  const std::string frameId = params.value("frameId", std::string());
  const std::string loaderId = params.value("loaderId", std::string());
  const std::string name = params.value("name", std::string());
  if (frameId != targetId_) {
    auto it = navigation_.frames.find(frameId);
    // The loader id must match too: the frame may have started another navigation since, and an
    // older document's load must not complete that one.
    if (name == "load" && it != navigation_.frames.end() && it->second.loaderId == loaderId && !it->second.completed) {
      const int http = it->second.httpStatus;
      // 399 still counts as a success, reported with UNKNOWN; from 400 on the frame fails with the
      // converted status.
      CompleteFrame(frameId, http < 400, http < 400 ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : WebErrorStatusFromHttpStatus(http));
    }
    return;
  }
  if (!navigation_.main || navigation_.main->loaderId != loaderId || navigation_.main->completed) return;
  // Held back for a failed navigation, because the document being read is then the browser's error
  // page.
  if (name == "DOMContentLoaded" && !navigation_.main->failed) {
    ComPtr<DOMContentLoadedArgs> args(new DOMContentLoadedArgs());
    domContentLoaded_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
  } else if (name == "load") {
    // The title the page ended with is known before the navigation ends.
    RefreshTitle([this] {
      // Checked again, as time passes between asking for the title and its answer.
      if (!navigation_.main || navigation_.main->completed) return;
      const FrameNavigation& main = *navigation_.main;
      // The stored network status is used first. Otherwise 404 fails with its converted status,
      // and 200 or 0 succeeds.
      if (main.failed) return CompleteNavigation(false, main.status);
      if (main.httpStatus >= 400) return CompleteNavigation(false, WebErrorStatusFromHttpStatus(main.httpStatus));
      CompleteNavigation(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    });
  }
}

void WebView::OnBindingCalled(const Json& params) {
  const std::string name = params.value("name", std::string());
  // Each binding passes its message as the payload string; a missing payload becomes empty, which
  // SetTitle turns into the address.
  if (name == kTitleBinding) SetTitle(params.value("payload", std::string()));
  if (name == kHostObjectBinding) hostObjects_.OnBindingCalled(params);
  if (name == kClipboardBinding && clipboard_) clipboard_->Copied(params.value("payload", std::string()));
  if (name == kCursorBinding && cursorHandler_) {
    // Any script of the page can call the binding: only a cursor's name passes.
    const std::string cursor = params.value("payload", std::string());
    // Accepts 1 to 32 characters of lowercase letters and hyphens. "not-allowed" has 11 and
    // passes; "url(x)" fails on its parentheses and "Pointer" on its capital.
    const bool plain = !cursor.empty() && cursor.size() <= 32 &&
                       cursor.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
    if (plain) cursorHandler_(cursor);
  }
}

void WebView::CompleteNavigation(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!navigation_.main || navigation_.main->completed) return;
  // Flagged before the event goes out, so that a completion caused by a handler finds the
  // navigation already ended and returns.
  navigation_.main->completed = true;
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(success, status));
  navigationCompleted_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
}

void WebView::CompleteFrame(const std::string& frameId, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  auto it = navigation_.frames.find(frameId);
  // Several paths can end a frame; the first one counts, and a frame no longer on record raises
  // nothing.
  if (it == navigation_.frames.end() || it->second.completed) return;
  it->second.completed = true;
  ComPtr<NavigationCompletedArgs> args(new NavigationCompletedArgs(success, status));
  frameNavigationCompleted_.Raise(static_cast<ICoreWebView2*>(this), args.Get());
}

void WebView::RefreshHistory(std::function<void()> then) {
  // Works out one deadline for the whole run of attempts; the retries pass it on unchanged.
  RefreshHistory(std::move(then), std::chrono::steady_clock::now() + kHistoryRetryTime);
}

void WebView::RefreshHistory(std::function<void()> then, std::chrono::steady_clock::time_point giveUp) {
  SendAndHold("Page.getNavigationHistory", Json::object(),
              [this, then = std::move(then), giveUp](const Response& response) mutable {
                // Right at a commit the page may not answer yet ("not attached
                // to an active page"); it does a moment later.
                if (!response.ok() && !response.error->browserGone && std::chrono::steady_clock::now() < giveUp) {
                  // Asks again at once with the same callback and deadline. A browser that is
                  // gone, or a deadline that has passed, ends the attempts.
                  return RefreshHistory(std::move(then), giveUp);
                }
                if (response.ok()) {
                  if (!historyStarted_) {
                    // Whatever precedes the first document the host sees was there before it.
                    historyStarted_ = true;
                    const int current = response.result.value("currentIndex", 0);
                    const Json entries = response.result.value("entries", Json::array());
                    // Notes the entries before the current one, not the current one itself. The
                    // second bound guards against an index beyond the list.
                    for (int i = 0; i < current && i < static_cast<int>(entries.size()); ++i) {
                      initialEntryIds_.push_back(entries[i].value("id", 0));
                    }
                  }
                  const History history = ReadHistory(response.result);
                  // Counted without the initial entries: at index 0 of three, back is false and
                  // forward is true, since 0 + 1 is below 3.
                  canGoBack_ = history.index > 0;
                  canGoForward_ = history.index + 1 < static_cast<int>(history.entryIds.size());
                  ComPtr<EmptyArgs> args(new EmptyArgs());
                  historyChanged_.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(args.Get()));
                }
                // Called whether or not the history was read; HistoryChanged is raised only when
                // it was.
                if (then) then();
              });
}

WebView::History WebView::ReadHistory(const Json& result) const {
  History history;
  history.index = result.value("currentIndex", -1);
  // Counts positions in the browser's full list, because history.index shifts while the loop runs.
  // With entries 3, 4, 8, currentIndex 1 and 3 noted as initial, the index drops to 0 and the list
  // becomes 4, 8, so the current entry is still 4.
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

void WebView::RefreshTitle(std::function<void()> then) {
  SendAndHold("Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
              [this, then = std::move(then)](const Response& response) {
                // Evaluation can succeed as a command and still carry a script exception; both are
                // checked, and the old title stays if either went wrong.
                if (response.ok() && !response.result.contains("exceptionDetails")) {
                  const Json& result = response.result.value("result", Json::object());
                  if (result.contains("value") && result["value"].is_string()) SetTitle(result["value"]);
                }
                // Called on every outcome, or a failed evaluation would keep the navigation from
                // completing.
                if (then) then();
              });
}

void WebView::SetTitle(const std::string& title) {
  // A document without a title goes by its address.
  const std::string shown = title.empty() ? source_ : title;
  // Compared after the address has stood in for an empty title, so an untitled page does not raise
  // the event again while its address stays the same.
  if (shown == title_) return;
  title_ = shown;
  ComPtr<EmptyArgs> args(new EmptyArgs());
  documentTitleChanged_.Raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(args.Get()));
}

}  // namespace engine::loader
