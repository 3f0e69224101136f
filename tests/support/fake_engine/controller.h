#pragma once
// The fake controller, ICoreWebView2Controller4: window-side state the test
// can read and set, its four events, and Close, after which every call on it
// and its web view fails with kInvalidState.

#include <functional>

#include "engine/support/event_list.h"
#include "tests/support/fake_engine/event_args.h"
#include "tests/support/fake_engine/web_view.h"

namespace fake_engine {

class Controller final : public FakeObject<ICoreWebView2Controller4> {
 public:
  Controller(std::shared_ptr<State> state, HWND parentWindow);
  ~Controller() override;

  HRESULT get_IsVisible(BOOL* value) override;
  HRESULT put_IsVisible(BOOL value) override;
  HRESULT get_Bounds(RECT* value) override;
  HRESULT put_Bounds(RECT value) override;
  // Kept within 0.25 and 5; a change raises ZoomFactorChanged from the
  // message loop.
  HRESULT get_ZoomFactor(double* value) override;
  HRESULT put_ZoomFactor(double value) override;
  HRESULT get_ParentWindow(HWND* value) override;
  HRESULT put_ParentWindow(HWND value) override;
  // Focus arrives later, from the message loop, with GotFocus.
  HRESULT MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  // Closing twice is harmless.
  HRESULT Close() override;
  HRESULT get_CoreWebView2(ICoreWebView2** value) override;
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

  // Test side: events raised now.
  ComPtr<AcceleratorKeyPressedArgs> RaiseAcceleratorKeyPressed(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtualKey);
  // Set `focused` and tell.
  void RaiseGotFocus();
  void RaiseLostFocus();
  void RaiseZoomFactorChanged();
  // Runs `task` later from the message loop, this controller kept alive.
  void Queue(std::function<void()> task);

  bool closed() const { return closed_; }

  BOOL visible = TRUE;
  RECT bounds{};
  double zoomFactor = 1.0;
  HWND parentWindow = 0;
  bool focused = false;
  BOOL allowExternalDrop = TRUE;
  ComPtr<WebView> webView;

  engine::EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed;
  engine::EventList<ICoreWebView2FocusChangedEventHandler> gotFocus;
  engine::EventList<ICoreWebView2FocusChangedEventHandler> lostFocus;
  engine::EventList<ICoreWebView2ZoomFactorChangedEventHandler> zoomFactorChanged;

 protected:
  bool IsClosed() const override { return closed_; }

 private:
  bool closed_ = false;
};

}  // namespace fake_engine
