/*
 * Shows one page in a window of the engine's own. The frame creates the view and passes it to
 * OnCreated, which subscribes to the view's title and close events and only then navigates. A
 * failed creation, a closed frame and a page that asks to close all reach the owner through the
 * same closing_ callback.
 */
#include "engine/loader/page_window.h"

#include <utility>

#include "engine/loader/com_strings.h"
#include "engine/loader/environment.h"
#include "engine/support/make_handler.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace engine::loader {

PageWindow::PageWindow(Environment& environment, std::string url, Closing closing)
    : url_(std::move(url)),
      closing_(std::move(closing)),
      frame_(environment, {u"VuvEnginePageWindow", runtime::FromUtf8(url_), kDefaultBounds},
             [this](HRESULT hr, ICoreWebView2* webView) { OnCreated(hr, webView); },
             [this] { closing_(this); }) {}

PageWindow::~PageWindow() {
  // Ended before the events are removed, so that no guarded handler works on a window being torn
  // down.
  lifetime_.End();
  if (webView_) {
    webView_->remove_DocumentTitleChanged(titleToken_);
    webView_->remove_WindowCloseRequested(closeToken_);
  }
}

void PageWindow::OnCreated(HRESULT hr, ICoreWebView2* webView) {
  if (FAILED(hr) || !webView) {
    closing_(this);
    return;
  }
  webView_ = webView;
  webView_->add_DocumentTitleChanged(
      MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>(lifetime_.Guard([this](ICoreWebView2*, IUnknown*) {
        LPWSTR title = nullptr;
        if (SUCCEEDED(webView_->get_DocumentTitle(&title)) && title) {
          // An empty title leaves the window's text as it was.
          if (title[0] != 0) SetWindowTextW(frame_.handle(), title);
          CoTaskMemFree(title);
        }
      })).Get(),
      &titleToken_);
  webView_->add_WindowCloseRequested(MakeHandler<ICoreWebView2WindowCloseRequestedEventHandler>(
                                         lifetime_.Guard([this](ICoreWebView2*, IUnknown*) { closing_(this); }))
                                         .Get(),
                                     &closeToken_);
  // Comes after both subscriptions, so that the page's first title change is not missed.
  webView_->Navigate(runtime::FromUtf8(url_).c_str());
  frame_.Focus();
}

}  // namespace engine::loader
