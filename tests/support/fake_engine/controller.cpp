/*
 * Implements the window side of the fake web view: settings kept as plain fields, four events,
 * focus, zoom and closing. The interface methods hand their body to Run or RunChecked under the
 * name a test uses to find or fail the call, while the Raise methods call the handlers directly.
 * Zoom and focus changes are announced later through Queue, and those tasks raise nothing once
 * Close has set closed_.
 */
#include "tests/support/fake_engine/controller.h"

#include <algorithm>
#include <cmath>

namespace fake_engine {

Controller::Controller(std::shared_ptr<State> shared, HWND parent)
    : FakeObject(shared), parentWindow(parent), webView(new WebView(shared)) {
  // State holds plain pointers in order of creation, so Engine::LastController can take the back
  // one; the destructor must remove this entry or the list would dangle.
  shared->controllers.push_back(this);
}

Controller::~Controller() {
  auto& list = state()->controllers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

#define FAKE_IF "ICoreWebView2Controller::"
// Adjacent literals join into the call's name, for GotFocus
// "ICoreWebView2Controller::add_GotFocus". FAKE_IF is expanded where FAKE_EVENT is used, so it
// must still be defined there.
#define FAKE_EVENT(Name, list, Handler)                                                          \
  HRESULT Controller::add_##Name(Handler* handler, EventRegistrationToken* token) {              \
    return Run(FAKE_IF "add_" #Name, [&] { return list.Add(handler, token); }, handler);         \
  }                                                                                              \
  HRESULT Controller::remove_##Name(EventRegistrationToken token) {                              \
    return Run(FAKE_IF "remove_" #Name, [&] { return list.Remove(token); }, token.value);         \
  }
FAKE_EVENT(AcceleratorKeyPressed, acceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
FAKE_EVENT(GotFocus, gotFocus, ICoreWebView2FocusChangedEventHandler)
FAKE_EVENT(LostFocus, lostFocus, ICoreWebView2FocusChangedEventHandler)
FAKE_EVENT(ZoomFactorChanged, zoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
#undef FAKE_EVENT

HRESULT Controller::get_IsVisible(BOOL* value) {
  return Run(FAKE_IF "get_IsVisible", [&] { return Out(value, visible); });
}
HRESULT Controller::put_IsVisible(BOOL value) {
  return Run(FAKE_IF "put_IsVisible", [&] { visible = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}
HRESULT Controller::get_Bounds(RECT* value) {
  return Run(FAKE_IF "get_Bounds", [&] { return Out(value, bounds); });
}
HRESULT Controller::put_Bounds(RECT value) {
  return Run(FAKE_IF "put_Bounds", [&] {
    // Zero width or height passes, as {10, 10, 10, 50} does; right 5 with left 10 fails and leaves
    // the old bounds.
    if (value.right < value.left || value.bottom < value.top) return E_INVALIDARG;
    bounds = value;
    return S_OK;
  }, value);
}
HRESULT Controller::get_ZoomFactor(double* value) {
  return Run(FAKE_IF "get_ZoomFactor", [&] { return Out(value, zoomFactor); });
}
HRESULT Controller::put_ZoomFactor(double value) {
  return Run(FAKE_IF "put_ZoomFactor", [&] {
    // NaN would slip past the comparison with 0 and infinity would clamp to 5, so both are refused
    // first.
    if (!std::isfinite(value) || value <= 0) return E_INVALIDARG;
    const double zoom = std::clamp(value, 0.25, 5.0);
    // Compared after clamping: at 5.0, a request for 9 clamps to 5.0 and succeeds without an
    // event.
    if (zoom == zoomFactor) return S_OK;
    zoomFactor = zoom;
    // closed_ is tested when the task runs, since Close may come in between; `this` stays valid
    // because Queue holds a reference.
    Queue([this] {
      if (!closed_) RaiseZoomFactorChanged();
    });
    return S_OK;
  }, value);
}
HRESULT Controller::get_ParentWindow(HWND* value) {
  return Run(FAKE_IF "get_ParentWindow", [&] { return Out(value, parentWindow); });
}
HRESULT Controller::put_ParentWindow(HWND value) {
  return Run(FAKE_IF "put_ParentWindow", [&] { parentWindow = value; return S_OK; }, value);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  return Run(FAKE_IF "MoveFocus", [&] {
    if (reason < COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC || reason > COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
      return E_INVALIDARG;
    }
    // focused is tested at delivery: two MoveFocus calls before the loop runs give one GotFocus,
    // as the first task sets the flag.
    Queue([self = ComPtr<Controller>(this)] {
      if (!self->closed_ && !self->focused) self->RaiseGotFocus();
    });
    return S_OK;
  }, reason);
}

HRESULT Controller::Close() {
  // Check::Always lets the body run on a closed controller, so a second call reaches the early
  // S_OK.
  return RunChecked(Check::Always, FAKE_IF "Close", [&] {
    if (closed_) return S_OK;
    closed_ = true;
    focused = false;
    webView->MarkClosed();
    return S_OK;
  });
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
  return Run(FAKE_IF "get_CoreWebView2", [&] { return OutObject(value, ComPtr<ICoreWebView2>(webView.Get())); });
}
#undef FAKE_IF

HRESULT Controller::get_AllowExternalDrop(BOOL* value) {
  return Run("ICoreWebView2Controller4::get_AllowExternalDrop", [&] { return Out(value, allowExternalDrop); });
}
HRESULT Controller::put_AllowExternalDrop(BOOL value) {
  return Run("ICoreWebView2Controller4::put_AllowExternalDrop",
             [&] { allowExternalDrop = value ? TRUE : FALSE; return S_OK; }, Bool{value});
}

ComPtr<AcceleratorKeyPressedArgs> Controller::RaiseAcceleratorKeyPressed(COREWEBVIEW2_KEY_EVENT_KIND kind,
                                                                         UINT virtualKey) {
  ComPtr<AcceleratorKeyPressedArgs> args(new AcceleratorKeyPressedArgs(state()));
  args->kind = kind;
  args->virtualKey = virtualKey;
  acceleratorKeyPressed.Raise(static_cast<ICoreWebView2Controller*>(this), args.Get());
  return args;
}

void Controller::RaiseGotFocus() {
  // Set before Raise, so a handler that reads the flag sees the new state.
  focused = true;
  gotFocus.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
}

void Controller::RaiseLostFocus() {
  focused = false;
  lostFocus.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
}

void Controller::RaiseZoomFactorChanged() {
  zoomFactorChanged.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
}

void Controller::Queue(std::function<void()> task) {
  // The body does not use self; holding it keeps the controller alive until the task is destroyed.
  Post([self = ComPtr<Controller>(this), task = std::move(task)] { task(); });
}

}  // namespace fake_engine
