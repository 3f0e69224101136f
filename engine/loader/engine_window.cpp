/*
 * Hosts a page in a window of its own and keeps the page as large as the client area. The
 * constructor makes the window, then asks the environment for a controller; OnCreated stores it
 * and hands the web view, or the failure, to the owner. Closing is only reported to the owner.
 */
#include "engine/loader/engine_window.h"

#include <utility>

#include "engine/loader/controller.h"
#include "engine/loader/environment.h"
#include "runtime/window/messages.h"

namespace engine::loader {

EngineWindow::EngineWindow(Environment& environment, const Look& look, Created created, Closing closing)
    : created_(std::move(created)), closing_(std::move(closing)) {
  WindowCreateParams params;
  params.className = look.className;
  params.text = look.title;
  params.bounds = look.bounds;
  params.visible = true;
  // The procedure holds a bare `this`, so the destructor destroys the window.
  params.proc = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Handle(hwnd, message, wParam, lParam);
  };
  window_ = CreateWindowW(params);
  if (window_ == 0) return;
  const HRESULT hr = environment.CreateController(
      window_, lifetime_.Guard([this](HRESULT made, const ComPtr<Controller>& controller) {
        OnCreated(made, controller);
      }));
  // An immediate failure reaches `created_` while the constructor is still running.
  if (FAILED(hr)) OnCreated(hr, {});
}

EngineWindow::~EngineWindow() {
  lifetime_.End();
  if (controller_) controller_->Close();
  if (window_ != 0 && IsWindow(window_)) DestroyWindow(window_);
}

void EngineWindow::OnCreated(HRESULT hr, const ComPtr<Controller>& controller) {
  if (FAILED(hr) || !controller) {
    created_(FAILED(hr) ? hr : E_FAIL, nullptr);
    return;
  }
  controller_ = controller;
  ComPtr<ICoreWebView2> webView;
  controller_->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
  // Sizes that came before the controller were dropped by FitPage, so the page is fitted now.
  FitPage();
  created_(S_OK, webView.Get());
}

void EngineWindow::Focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void EngineWindow::FitPage() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

LRESULT EngineWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      FitPage();
      return 0;
    case WM_CLOSE:
      // The owner destroys the window with the page.
      closing_();
      // Skipping DefWindowProcW, which would destroy the window, leaves it standing.
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace engine::loader
