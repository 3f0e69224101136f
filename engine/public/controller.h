#pragma once
// The controller: the host-window side of one web view (visibility, bounds,
// parent window, focus) and its keyboard and focus events.

#include "engine/public/handlers.h"

struct ICoreWebView2Controller : IUnknown {
  static constexpr GUID IID = "{F9D40C60-EFAF-4282-9031-66A35E9F2075}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_IsVisible(BOOL* isVisible) = 0;
  virtual HRESULT put_IsVisible(BOOL isVisible) = 0;
  // In the parent window's client coordinates, in pixels.
  virtual HRESULT get_Bounds(RECT* bounds) = 0;
  virtual HRESULT put_Bounds(RECT bounds) = 0;
  // 0 detaches the view from any window.
  // How large the page is drawn: 1 is its own size. Kept within 0.25 and
  // 5; E_INVALIDARG for a value that is no positive number.
  virtual HRESULT get_ZoomFactor(double* zoomFactor) = 0;
  virtual HRESULT put_ZoomFactor(double zoomFactor) = 0;
  virtual HRESULT get_ParentWindow(HWND* parentWindow) = 0;
  virtual HRESULT put_ParentWindow(HWND parentWindow) = 0;
  virtual HRESULT MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  // Ends the web view; every later call on it fails.
  virtual HRESULT Close() = 0;
  virtual HRESULT get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
  virtual HRESULT add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
                                            EventRegistrationToken* token) = 0;
  virtual HRESULT remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                               EventRegistrationToken* token) = 0;
  virtual HRESULT remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                EventRegistrationToken* token) = 0;
  virtual HRESULT remove_LostFocus(EventRegistrationToken token) = 0;
  // Raised when the zoom factor changes: put by the host, or by the person
  // (Control with the wheel, plus, minus or 0).
  virtual HRESULT add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* eventHandler,
                                        EventRegistrationToken* token) = 0;
  virtual HRESULT remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller {
  static constexpr GUID IID = "{B47380F5-A456-445C-82C9-1F3415253508}"_guid;
  using Inherited = ICoreWebView2Controller;

  // Whether files dragged from outside may be dropped on the page.
  virtual HRESULT get_AllowExternalDrop(BOOL* value) = 0;
  virtual HRESULT put_AllowExternalDrop(BOOL value) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  static constexpr GUID IID = "{E3B6FC9B-E57C-45A0-B572-1E4837C18CC4}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind) = 0;
  virtual HRESULT get_VirtualKey(UINT* virtualKey) = 0;
  // A handled key is not passed on to the page.
  virtual HRESULT get_Handled(BOOL* handled) = 0;
  virtual HRESULT put_Handled(BOOL handled) = 0;
};
