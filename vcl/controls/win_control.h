#pragma once
// TWinControl: a control with a native window. The window is created on
// demand (HandleNeeded), CreateWnd runs on every creation and re-creation,
// and the window's messages reach WndProc.

#include <vector>

#include "runtime/window/window.h"
#include "vcl/controls/control.h"

struct TCreateParams {
  String Caption;
  String WinClassName;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;
  bool Visible = false;
  bool Enabled = true;
};

class TWinControl : public TControl {
  VUV_CLASS(TWinControl, TControl)

 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window handle, created (with the parent's) when the control has none.
  HWND Handle();
  HWND WindowHandle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded();
  // Destroys and creates the window again, if it exists.
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);

  void SetParent(TWinControl* AParent) override;
  void SetEnabled(bool value) override;
  TPoint ClientToScreen(TPoint point) const override;

  // Lays out the aligned children inside the client area.
  void Realign();

  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  // Delivers a message as the window would receive it.
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

 protected:
  // Forms answer true: their window has no parent.
  virtual bool IsTopLevelWindow() const { return false; }
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateHandle();
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyHandle();
  virtual void DestroyWnd();
  // Every message of the window; the default handles size, show, focus,
  // context menu and paint and passes the rest to DefaultHandler.
  virtual LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void Paint() {}
  virtual void AlignControls(TRect& Rect);
  void BoundsChanged() override;
  void CMVisibleChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // True while the window is being destroyed to be created again.
  bool Recreating() const { return FRecreating; }

 private:
  static LRESULT RouteMessage(TWinControl* control, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void WMSize(int width, int height);
  void WMMove(int left, int top);
  void WMContextMenu(WPARAM wParam, LPARAM lParam);
  void CreateChildHandles();

  HWND FHandle = 0;
  std::vector<TControl*> FControls;
  bool FRecreating = false;
  bool FAligning = false;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
  VUV_CLASS(TCustomControl, TWinControl)

 public:
  using TWinControl::TWinControl;
};
