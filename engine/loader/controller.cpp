#include "engine/loader/controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "engine/loader/event_args.h"
#include "runtime/window/pixels.h"
#include "runtime/window/window_backend.h"
#include "runtime/window/messages.h"
#include "runtime/window/native_windows.h"

namespace engine::loader {

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;
// The steps a person zooms through, as browsers offer them.
constexpr double kZoomSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                 1.25, 1.5,     1.75, 2.0,    2.5,  3.0, 4.0, 5.0};

double NextZoomStep(double zoom, int step) {
  // A zoom the host put between two steps goes to the nearer one's side.
  constexpr double kSame = 1e-6;
  if (step > 0) {
    for (const double candidate : kZoomSteps) {
      if (candidate > zoom + kSame) return candidate;
    }
    return kMaxZoom;
  }
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < zoom - kSame) return *it;
  }
  return kMinZoom;
}

}  // namespace

Controller::Controller(ComPtr<WebView> view, HWND parentWindow) : view_(std::move(view)), parent_(parentWindow) {
  view_->SetCursorHandler([this](const std::string& name) {
    if (window_) window_->SetCursor(name);
  });
  OpenWindow();
}

void Controller::OpenWindow() {
  ViewWindow::Callbacks callbacks;
  callbacks.input = [this](const std::string& method, nlohmann::json params) {
    view_->DispatchInput(method, std::move(params));
  };
  callbacks.accelerator = [this](bool down, UINT key) { return AcceleratorKey(down, key); };
  callbacks.zoom = [this](int step) { ZoomStep(step); };
  callbacks.gotFocus = [this] { GotFocus(); };
  callbacks.lostFocus = [this] { LostFocus(); };
  auto window = std::make_unique<ViewWindow>(parent_, bounds_, visible_, std::move(callbacks));
  window_ = window->IsOpen() ? std::move(window) : nullptr;
  view_->SetDialogOwner(window_ ? window_->Handle() : 0);
  if (window_ && view_->NativeWindow() != 0) EmbedNativeWindow(window_->Handle(), view_->NativeWindow());
  UpdateViewport();
  UpdateFrames();
}

int Controller::DisplayScale() const {
  if (!window_) return 1;
  return std::max(1, static_cast<int>(GetDpiForWindow(window_->Handle()) / 96));
}

void Controller::UpdateViewport() {
  const PixelSize size{bounds_.Width(), bounds_.Height()};
  const int scale = DisplayScale();
  if (size.width == viewportSize_.width && size.height == viewportSize_.height && scale == viewportScale_ &&
      zoom_ == viewportZoom_) {
    return;
  }
  viewportSize_ = size;
  viewportScale_ = scale;
  viewportZoom_ = zoom_;
  view_->SetViewport(size.width, size.height, scale, zoom_);
}

void Controller::SetZoom(double zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (closed_ || zoom == zoom_) return;
  zoom_ = zoom;
  UpdateViewport();
  // Raised from the message loop, as the focus events are: the host may be
  // in the middle of a call of its own (put_ZoomFactor, a key's handling).
  runtime::PostTask(GetCurrentThreadId(), KeepWhileRunning(this, lifetime_, [this] {
    if (closed_) return;
    ComPtr<EmptyArgs> args(new EmptyArgs());
    zoomFactorChanged_.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(args.Get()));
  }));
}

void Controller::ZoomStep(int step) { SetZoom(step == 0 ? 1.0 : NextZoomStep(zoom_, step)); }

void Controller::UpdateFrames() {
  // A page in a window of its own draws there while it is shown.
  if (view_->NativeWindow() != 0) {
    const bool shown = !closed_ && window_ && visible_;
    if (shown != view_->BrowserWindowShown()) view_->ShowBrowserWindow(shown);
    return;
  }
  // A headless window shows nothing: no frames are made for it.
  const bool onDisplay = std::string_view(runtime::CurrentWindowBackend().Name()) != "headless";
  const bool wanted = !closed_ && window_ && visible_ && onDisplay && bounds_.Width() > 0 && bounds_.Height() > 0;
  const int scale = DisplayScale();
  const PixelSize size{bounds_.Width() * scale, bounds_.Height() * scale};
  const bool resized = size.width != framesSize_.width || size.height != framesSize_.height;
  if (wanted && (!framesFlowing_ || resized)) {
    const bool catchUp = !framesFlowing_;
    framesFlowing_ = true;
    framesSize_ = size;
    view_->StartFrames(
        size.width, size.height,
        [this](const Frame& frame) {
          if (!window_) return;
          // A zoomed page's frames come at its CSS size: stretched over the window.
          if (zoom_ != 1.0 && (frame.width != framesSize_.width || frame.height != framesSize_.height)) {
            const Frame scaled = ScaleFrame(frame, framesSize_.width, framesSize_.height);
            BlitWindowPixels(window_->Handle(), scaled.pixels.data(), scaled.width, scaled.height, scaled.width);
            return;
          }
          BlitWindowPixels(window_->Handle(), frame.pixels.data(), frame.width, frame.height, frame.width);
        },
        catchUp);
  } else if (!wanted && framesFlowing_) {
    framesFlowing_ = false;
    view_->StopFrames();
  }
}

bool Controller::AcceleratorKey(bool down, UINT key) {
  if (closed_) return false;
  // The view's window is handling the key: a handler that closes or
  // releases the controller must not free it, or the window, under the
  // window's procedure. Both stay until the message is handled (Close).
  runtime::PostTask(GetCurrentThreadId(), [keep = ComPtr<Controller>(this)] {});
  ComPtr<AcceleratorKeyPressedArgs> args(new AcceleratorKeyPressedArgs(
      down ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, key));
  ++handlingKeys_;
  acceleratorKeyPressed_.Raise(static_cast<ICoreWebView2Controller*>(this), args.Get());
  --handlingKeys_;
  return args->handled();
}

void Controller::GotFocus() {
  if (closed_ || focused_) return;
  focused_ = true;
  // Raised from the message loop: the host may be in the middle of its own
  // focus change.
  runtime::PostTask(GetCurrentThreadId(), KeepWhileRunning(this, lifetime_, [this] {
    if (closed_ || !focused_) return;
    ComPtr<EmptyArgs> args(new EmptyArgs());
    gotFocus_.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(args.Get()));
  }));
}

void Controller::LostFocus() {
  if (closed_ || !focused_) return;
  focused_ = false;
  runtime::PostTask(GetCurrentThreadId(), KeepWhileRunning(this, lifetime_, [this] {
    if (closed_ || focused_) return;
    ComPtr<EmptyArgs> args(new EmptyArgs());
    lostFocus_.Raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(args.Get()));
  }));
}

Controller::~Controller() {
  lifetime_.End();
  Close();
}

HRESULT Controller::Usable() const {
  return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Controller::get_IsVisible(BOOL* isVisible) {
  if (!isVisible) return E_POINTER;
  *isVisible = visible_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL isVisible) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  visible_ = isVisible != FALSE;
  if (window_ && !visible_ && view_->NativeWindow() != 0 && view_->BrowserWindowShown()) {
    // The page's window is minimized before the view hides it: the browser
    // takes the display's hidden mark that follows as the answer to that,
    // and ignores a mark that comes first.
    view_->ShowBrowserWindow(false, lifetime_.Guard([this] {
      if (!visible_ && window_) window_->SetVisible(false);
    }));
    return S_OK;
  }
  if (window_) window_->SetVisible(visible_);
  UpdateFrames();
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) return E_INVALIDARG;
  bounds_ = bounds;
  if (window_) window_->SetBounds(bounds);
  UpdateViewport();
  UpdateFrames();
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoomFactor) {
  if (!zoomFactor) return E_POINTER;
  *zoomFactor = zoom_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoomFactor) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  if (!std::isfinite(zoomFactor) || zoomFactor <= 0) return E_INVALIDARG;
  SetZoom(zoomFactor);
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parentWindow) {
  if (!parentWindow) return E_POINTER;
  *parentWindow = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parentWindow) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  parent_ = parentWindow;
  if (window_) {
    window_->SetParent(parentWindow);
    UpdateViewport();  // the new parent may be on a display of another scale
    UpdateFrames();
  } else {
    OpenWindow();
  }
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  if (reason < COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC || reason > COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
    return E_INVALIDARG;
  }
  if (window_) {
    window_->Focus();
  } else {
    GotFocus();  // no window to hold the focus: the view has it
  }
  return S_OK;
}

HRESULT Controller::Close() {
  if (closed_) return S_OK;
  closed_ = true;
  UpdateFrames();
  if (handlingKeys_ > 0 && window_) {
    // Closed from a key's handler: the window goes once its procedure is
    // done, and the controller its callbacks reach stays until then.
    runtime::PostTask(GetCurrentThreadId(), [keep = ComPtr<Controller>(this),
                                             window = std::shared_ptr<ViewWindow>(std::move(window_))]() mutable {
      window.reset();
    });
  }
  window_.reset();
  view_->SetDialogOwner(0);
  view_->Close();
  acceleratorKeyPressed_.Clear();
  gotFocus_.Clear();
  lostFocus_.Clear();
  zoomFactorChanged_.Clear();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** coreWebView2) {
  if (!coreWebView2) return E_POINTER;
  *coreWebView2 = nullptr;
  if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  *coreWebView2 = view_.Get();
  view_->AddRef();
  return S_OK;
}

#define VUV_EVENT(Name, Handler, list)                                                           \
  HRESULT Controller::add_##Name(Handler* h, EventRegistrationToken* t) {                        \
    if (HRESULT hr = Usable(); FAILED(hr)) return hr;                                            \
    return list.Add(h, t);                                                                       \
  }                                                                                              \
  HRESULT Controller::remove_##Name(EventRegistrationToken t) { return list.Remove(t); }

VUV_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, acceleratorKeyPressed_)
VUV_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler, gotFocus_)
VUV_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler, lostFocus_)
VUV_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, zoomFactorChanged_)
#undef VUV_EVENT

HRESULT Controller::get_AllowExternalDrop(BOOL* value) {
  if (!value) return E_POINTER;
  *value = allowExternalDrop_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT Controller::put_AllowExternalDrop(BOOL value) {
  if (HRESULT hr = Usable(); FAILED(hr)) return hr;
  allowExternalDrop_ = value != FALSE;
  return S_OK;
}

}  // namespace engine::loader
