/*
 * Creates a native window and asks the environment for a controller to go in it; the page is
 * loaded from OnCreated, once that controller exists. Window messages come in through Handle and
 * page events through handlers guarded by lifetime_; either can call closing_, which only asks the
 * owner to destroy this object. The destructor takes things down from handlers to controller to
 * window.
 */
#include "engine/loader/page_window.h"

#include <utility>

#include "engine/loader/com_strings.h"
#include "engine/loader/controller.h"
#include "engine/loader/environment.h"
#include "engine/support/make_handler.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace engine::loader {

PageWindow::PageWindow(Environment& environment, std::string url, Closing closing)
    : url_(std::move(url)), closing_(std::move(closing)) {
  WindowCreateParams params;
  params.className = u"VuvEnginePageWindow";
  params.text = runtime::FromUtf8(url_);
  params.bounds = kDefaultBounds;
  params.visible = true;
  params.proc = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Handle(hwnd, message, wParam, lParam);
  };
  // A WM_SIZE that comes while this call runs does nothing, as FitPage finds controller_ still
  // null.
  window_ = CreateWindowW(params);
  if (window_ == 0) return;
  const HRESULT hr = environment.CreateController(
      window_, lifetime_.Guard([this](HRESULT created, const ComPtr<Controller>& controller) {
        OnCreated(created, controller);
      }));
  if (FAILED(hr)) OnCreated(hr, {});
}

PageWindow::~PageWindow() {
  // Ended first, so no guarded handler runs on an object being taken apart.
  lifetime_.End();
  if (webView_) {
    webView_->remove_DocumentTitleChanged(titleToken_);
    webView_->remove_WindowCloseRequested(closeToken_);
  }
  if (controller_) controller_->Close();
  if (window_ != 0 && IsWindow(window_)) DestroyWindow(window_);
}

void PageWindow::OnCreated(HRESULT hr, const ComPtr<Controller>& controller) {
  if (FAILED(hr) || !controller) {
    closing_(this);
    return;
  }
  controller_ = controller;
  controller_->get_CoreWebView2(webView_.ReleaseAndGetAddressOf());
  FitPage();
  // Both handlers are in place before Navigate, so the first title is not missed.
  webView_->add_DocumentTitleChanged(
      MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>(lifetime_.Guard([this](ICoreWebView2*, IUnknown*) {
        LPWSTR title = nullptr;
        if (SUCCEEDED(webView_->get_DocumentTitle(&title)) && title) {
          // An empty title leaves the window's present text, which at first is the address.
          if (title[0] != 0) SetWindowTextW(window_, title);
          CoTaskMemFree(title);
        }
      })).Get(),
      &titleToken_);
  webView_->add_WindowCloseRequested(MakeHandler<ICoreWebView2WindowCloseRequestedEventHandler>(
                                         lifetime_.Guard([this](ICoreWebView2*, IUnknown*) { closing_(this); }))
                                         .Get(),
                                     &closeToken_);
  webView_->Navigate(runtime::FromUtf8(url_).c_str());
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// OnCreated calls this too, since sizes reported before the controller existed were skipped.
void PageWindow::FitPage() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

LRESULT PageWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      FitPage();
      return 0;
    case WM_CLOSE:
      // The owner destroys the window with the page.
      closing_(this);
      // Not passed on: DefWindowProcW would destroy the window at once.
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace engine::loader
