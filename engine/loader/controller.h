#pragma once
// The controller: the host-window side of one web view. The view's own
// window sits inside the parent window (a record only while headless): it
// follows the bounds (which also set the page's viewport), the visibility
// and the parent, takes the keyboard focus, and passes mouse and keyboard
// input to the page. The zoom is the page's layout at a larger or smaller
// scale, as a browser's zoom: the viewport is the view's size divided by it,
// drawn at the display's scale times it. Releasing the last reference
// closes the view.

#include <memory>

#include "engine/loader/lifetime.h"
#include "engine/loader/view_window.h"
#include "engine/loader/web_view.h"
#include "engine/public/webview2.h"
#include "engine/support/event_list.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class Controller final : public runtime::ComObject<ICoreWebView2Controller4> {
 public:
  struct PixelSize {
    int width = 0;
    int height = 0;
  };

  Controller(ComPtr<WebView> view, HWND parentWindow);
  ~Controller() override;

  HRESULT get_IsVisible(BOOL* isVisible) override;
  HRESULT put_IsVisible(BOOL isVisible) override;
  HRESULT get_Bounds(RECT* bounds) override;
  HRESULT put_Bounds(RECT bounds) override;
  HRESULT get_ZoomFactor(double* zoomFactor) override;
  HRESULT put_ZoomFactor(double zoomFactor) override;
  HRESULT get_ParentWindow(HWND* parentWindow) override;
  HRESULT put_ParentWindow(HWND parentWindow) override;
  // Gives the view the keyboard focus; GotFocus follows from the message loop.
  HRESULT MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT Close() override;
  HRESULT get_CoreWebView2(ICoreWebView2** coreWebView2) override;
  HRESULT add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                    EventRegistrationToken* t) override;
  HRESULT remove_AcceleratorKeyPressed(EventRegistrationToken t) override;
  HRESULT add_GotFocus(ICoreWebView2FocusChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_GotFocus(EventRegistrationToken t) override;
  HRESULT add_LostFocus(ICoreWebView2FocusChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_LostFocus(EventRegistrationToken t) override;
  HRESULT add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT remove_ZoomFactorChanged(EventRegistrationToken t) override;
  HRESULT get_AllowExternalDrop(BOOL* value) override;
  HRESULT put_AllowExternalDrop(BOOL value) override;

  // The view's window (0 while it has no parent window).
  HWND ViewWindowHandle() const { return window_ ? window_->Handle() : 0; }

 private:
  HRESULT Usable() const;
  void OpenWindow();
  // Frames flow while the window is there, shown, on a display, and sized;
  // they come at the display's scale, one frame pixel per display pixel. A
  // page in a window of its own (embedded in the view's) draws there itself
  // while the view is shown, and is minimized otherwise.
  void UpdateFrames();
  // The display pixels per CSS pixel where the window is (1 without one).
  int DisplayScale() const;
  // Tells the page its viewport when its size or the display's scale changed.
  void UpdateViewport();
  void GotFocus();
  void LostFocus();
  bool AcceleratorKey(bool down, UINT key);
  // Applies the zoom, and tells the host from the message loop when it changed.
  void SetZoom(double zoom);
  // A browser's zoom step from the person: +1 larger, -1 smaller, 0 back to 1.
  void ZoomStep(int step);

  ComPtr<WebView> view_;
  HWND parent_;
  RECT bounds_{};
  bool visible_ = true;
  bool focused_ = false;
  bool allowExternalDrop_ = true;
  bool framesFlowing_ = false;
  PixelSize framesSize_{};  // display pixels
  PixelSize viewportSize_{};  // CSS pixels
  int viewportScale_ = 1;
  double zoom_ = 1.0;
  double viewportZoom_ = 1.0;
  bool closed_ = false;
  int handlingKeys_ = 0;  // AcceleratorKeyPressed handlers running
  std::unique_ptr<ViewWindow> window_;
  EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed_;
  EventList<ICoreWebView2FocusChangedEventHandler> gotFocus_;
  EventList<ICoreWebView2FocusChangedEventHandler> lostFocus_;
  EventList<ICoreWebView2ZoomFactorChangedEventHandler> zoomFactorChanged_;
  Lifetime lifetime_;
};

}  // namespace engine::loader
