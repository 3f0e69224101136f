// Navigation as the engine plays it: every event from its own posted task, in
// the engine's order, the page state changing just before the event that
// tells of it.
//
//   NavigationStarting (Cancel: NavigationCompleted failed/canceled, nothing else)
//   SourceChanged, ContentLoading, HistoryChanged
//   failed load: NavigationCompleted(FALSE, status)
//   per child frame: FrameNavigationStarting, FrameNavigationCompleted
//   DocumentTitleChanged (when the title changed), DOMContentLoaded,
//   NavigationCompleted(TRUE)
//
// A newer navigation, Stop or Close drops the pending one's remaining steps;
// one that had already started ends with a canceled NavigationCompleted.

#include "tests/support/fake_engine/site.h"
#include "tests/support/fake_engine/web_resource_request.h"
#include "tests/support/fake_engine/web_view.h"

namespace fake_engine {
namespace {

// The engine refuses markup over 2 MiB.
constexpr std::size_t kMaxHtmlBytes = 2u * 1024u * 1024u;

std::string Text(LPCWSTR text) { return runtime::ToUtf8(runtime::FromWStr(text)); }

}  // namespace

// Steps of a navigation in the order Step takes them, one posted task each. Commit raises
// SourceChanged, Frame and FrameDone repeat for each child frame, and a failed load jumps from
// HistoryChanged to Done.
enum class WebView::Stage {
  Starting,
  Commit,
  ContentLoading,
  HistoryChanged,
  Frame,
  FrameDone,
  Title,
  DOMContentLoaded,
  Done
};

// One navigation attempt, shared by pending_ and by the task posted for its next step. Step
// compares the pointer, not the address, so two navigations to the same address stay distinct.
struct WebView::Navigation {
  enum class Kind { New, History, Reload };
  Kind kind = Kind::New;
  std::string uri;
  std::optional<std::string> html;
  int targetIndex = -1;  // Kind::History
  bool started = false;
  // Carries the handlers' answer from the Frame step to FrameDone, which run as separate tasks;
  // Frame sets it anew for each child.
  bool frameCanceled = false;
  LoadResult result;
};

HRESULT WebView::Navigate(LPCWSTR uri) {
  return Run("ICoreWebView2::Navigate", [&] {
    if (!uri || !IsAbsoluteUri(Text(uri))) return E_INVALIDARG;
    return StartNavigation(Text(uri), std::nullopt);
  }, uri);
}

HRESULT WebView::NavigateToString(LPCWSTR htmlContent) {
  return Run("ICoreWebView2::NavigateToString", [&] {
    if (!htmlContent) return E_INVALIDARG;
    std::string html = Text(htmlContent);
    // Measured on the UTF-8 form: 2 * 1024 * 1024 = 2097152 bytes still pass, one more is refused.
    if (html.size() > kMaxHtmlBytes) return E_INVALIDARG;
    return StartNavigation("about:blank", std::move(html));
  }, htmlContent);
}

HRESULT WebView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) {
  return Run("ICoreWebView2_2::NavigateWithWebResourceRequest", [&] {
    if (!request) return E_INVALIDARG;
    LPWSTR uri = nullptr;
    const HRESULT hr = request->get_Uri(&uri);
    if (FAILED(hr)) return hr;
    // Only the address is taken from the request; its method, headers and content play no part in
    // the navigation.
    const std::string address = runtime::ToUtf8(runtime::TakeCoTaskMemString(uri));
    if (!IsAbsoluteUri(address)) return E_INVALIDARG;
    return StartNavigation(address, std::nullopt);
  }, request);
}

HRESULT WebView::GoBack() {
  return Run("ICoreWebView2::GoBack", [&] {
    if (historyIndex <= 0 || !state()->simulateNavigation) return S_OK;
    auto navigation = std::make_shared<Navigation>();
    navigation->kind = Navigation::Kind::History;
    // historyIndex itself moves only in Commit, so a second GoBack before that aims at the same
    // entry: from index 2 both target 1.
    navigation->targetIndex = historyIndex - 1;
    navigation->uri = history[historyIndex - 1].uri;
    navigation->html = history[historyIndex - 1].html;
    Begin(std::move(navigation));
    return S_OK;
  });
}

HRESULT WebView::GoForward() {
  return Run("ICoreWebView2::GoForward", [&] {
    if (historyIndex + 1 >= static_cast<int>(history.size()) || !state()->simulateNavigation) return S_OK;
    auto navigation = std::make_shared<Navigation>();
    navigation->kind = Navigation::Kind::History;
    navigation->targetIndex = historyIndex + 1;
    navigation->uri = history[historyIndex + 1].uri;
    navigation->html = history[historyIndex + 1].html;
    Begin(std::move(navigation));
    return S_OK;
  });
}

HRESULT WebView::Reload() {
  return Run("ICoreWebView2::Reload", [&] {
    if (historyIndex < 0 || !state()->simulateNavigation) return S_OK;
    auto navigation = std::make_shared<Navigation>();
    navigation->kind = Navigation::Kind::Reload;
    navigation->uri = history[historyIndex].uri;
    navigation->html = history[historyIndex].html;
    Begin(std::move(navigation));
    return S_OK;
  });
}

HRESULT WebView::Stop() {
  return Run("ICoreWebView2::Stop", [&] {
    CancelPending();
    return S_OK;
  });
}

void WebView::SimulateLinkClick(const std::string& uri) { StartNavigation(uri, std::nullopt); }

// Drops the pending navigation without queueing a canceled NavigationCompleted, and closed_ makes
// Step return for a task that is still posted.
void WebView::MarkClosed() {
  closed_ = true;
  pending_.reset();
}

HRESULT WebView::StartNavigation(const std::string& uri, std::optional<std::string> html) {
  if (!state()->simulateNavigation) return S_OK;
  auto navigation = std::make_shared<Navigation>();
  navigation->uri = uri;
  navigation->html = std::move(html);
  Begin(std::move(navigation));
  return S_OK;
}

void WebView::CancelPending() {
  if (!pending_) return;
  if (pending_->started) {
    // Queued directly rather than through Step, whose pointer check would drop it once pending_ is
    // cleared below.
    Queue([self = ComPtr<WebView>(this)] {
      self->RaiseNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    });
  }
  pending_.reset();
}

void WebView::Begin(std::shared_ptr<Navigation> navigation) {
  // Must come before the assignment, or it would drop the new navigation. It also posts the old
  // one's canceled completion ahead of the new one's first step.
  CancelPending();
  pending_ = navigation;
  Next(navigation, Stage::Starting);
}

void WebView::Next(const std::shared_ptr<Navigation>& navigation, Stage stage, std::size_t frame) {
  Post([self = ComPtr<WebView>(this), navigation, stage, frame] { self->Step(navigation, stage, frame); });
}

void WebView::Step(const std::shared_ptr<Navigation>& navigation, Stage stage, std::size_t frame) {
  // Superseded, stopped or closed meanwhile.
  if (closed_ || pending_ != navigation) return;
  Navigation& n = *navigation;
  switch (stage) {
    case Stage::Starting: {
      // Set before the event, so a handler that calls Stop or Navigate inside it makes
      // CancelPending queue the canceled completion.
      n.started = true;
      auto args = RaiseNavigationStarting(n.uri);
      // A handler may have replaced or stopped this navigation; going on to the cancel branch
      // would then reset the newer one's pending_.
      if (pending_ != navigation) return;
      if (args->cancel) {
        // Nothing has been committed yet, so source, history and title stay as they were.
        pending_.reset();
        Queue([self = ComPtr<WebView>(this)] {
          self->RaiseNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        });
        return;
      }
      if (n.html) {
        n.result.title = HtmlTitle(*n.html);
        if (n.result.title.empty()) n.result.title = n.uri;
      } else {
        n.result = Load(*state(), n.uri);
      }
      Next(navigation, Stage::Commit);
      return;
    }
    case Stage::Commit:
      // Reached by failed loads too, so they also change source and, when of kind New, add a
      // history entry.
      source = n.uri;
      if (n.kind == Navigation::Kind::New) {
        // Cuts off the entries ahead before appending: with A, B, C and index 0, going to D leaves
        // A, D and index 1. From index -1 it starts with an empty list.
        history.resize(static_cast<std::size_t>(historyIndex + 1));
        history.push_back({n.uri, n.html});
        historyIndex = static_cast<int>(history.size()) - 1;
      } else if (n.kind == Navigation::Kind::History) {
        historyIndex = n.targetIndex;
      }
      RaiseSourceChanged(true);
      // No pointer check is needed after the event here: if a handler replaced the navigation, the
      // step posted now returns at Step's guard.
      Next(navigation, Stage::ContentLoading);
      return;
    case Stage::ContentLoading:
      RaiseContentLoading();
      Next(navigation, Stage::HistoryChanged);
      return;
    case Stage::HistoryChanged:
      RaiseHistoryChanged();
      if (!n.result.ok) {
        Next(navigation, Stage::Done);
      } else {
        Next(navigation, n.result.childFrames.empty() ? Stage::Title : Stage::Frame);
      }
      return;
    case Stage::Frame:
      n.frameCanceled = RaiseFrameNavigationStarting(n.result.childFrames[frame])->cancel != FALSE;
      Next(navigation, Stage::FrameDone, frame);
      return;
    case Stage::FrameDone:
      if (n.frameCanceled) {
        RaiseFrameNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      } else {
        const LoadResult frameResult = Load(*state(), n.result.childFrames[frame]);
        RaiseFrameNavigationCompleted(frameResult.ok, frameResult.status);
      }
      if (pending_ != navigation) return;
      // With two children, frame 0 gives 1 < 2 and goes on to Frame 1; frame 1 gives 2 < 2, which
      // is false, and moves to Title.
      Next(navigation, frame + 1 < n.result.childFrames.size() ? Stage::Frame : Stage::Title, frame + 1);
      return;
    case Stage::Title:
      if (title != n.result.title) {
        RaiseDocumentTitleChanged(n.result.title);
        if (pending_ != navigation) return;
      }
      Next(navigation, Stage::DOMContentLoaded);
      return;
    case Stage::DOMContentLoaded:
      RaiseDOMContentLoaded();
      Next(navigation, Stage::Done);
      return;
    case Stage::Done:
      // Cleared before the event, so a Navigate from the handler neither cancels this finished
      // navigation nor has its own pending_ reset afterwards. n stays valid because the running
      // task holds a reference.
      pending_.reset();
      RaiseNavigationCompleted(n.result.ok, n.result.ok ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : n.result.status);
      return;
  }
}

}  // namespace fake_engine
