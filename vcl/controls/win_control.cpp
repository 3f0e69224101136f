/*
 * Keeps a control and its native window in step, in both directions. HandleNeeded leads through
 * CreateHandle, CreateWnd, CreateParams and CreateWindowHandle, a parent's window before its
 * children's; DestroyHandle works the other way, children first. Messages come back through
 * RouteMessage to WndProc, which stores new bounds, notes the form's active control and calls the
 * event methods. FHandle is the state they share: while it is 0, changes to bounds, visibility or
 * enabling stay in the control until CreateParams reads them. Changes to the child list or the
 * size end in Realign, which places the aligned children.
 */
#include "vcl/controls/win_control.h"

#include "vcl/forms/form.h"

#include <algorithm>
#include <cstdio>

#include "runtime/window/messages.h"
#include "vcl/menus/menus.h"

namespace {

// Holds a flag set while a scope runs, also when an exception leaves it.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag) { flag_ = value; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  ~FlagScope() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

VUV_REGISTER_CLASS(TWinControl) {}
VUV_REGISTER_CLASS(TCustomControl) {}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // A form never points at a control that is gone.
  if (TCustomForm* form = GetParentForm(this); form && form->FActiveControl == this) form->FActiveControl = nullptr;
  // Children go first (a parent frees the controls it holds), then the window.
  while (!FControls.empty()) {
    TControl* child = FControls.back();
    // Taken off the list before it is freed, so the loop shrinks on every pass and the child no
    // longer points at this parent while its own destructor runs.
    RemoveControl(child);
    child->Free();
  }
  // Called from a destructor, this runs the versions of DestroyHandle and DestroyWnd in this
  // class, not overrides in derived classes, whose parts of the object are already gone.
  DestroyHandle();
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) {
    throw EListError(u"Control index out of bounds (" + runtime::IntToStr(index) + u")");
  }
  return FControls[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->GetParent() == this) return;
  // A control held by another parent moves as SetParent moves it, so that no
  // two parents hold (and free) it.
  if (AControl->GetParent()) {
    AControl->SetParent(this);
    return;
  }
  // Asked before the list or FParent changes, so an exception from here leaves both as they were.
  AControl->CheckNewParent(this);
  FControls.push_back(AControl);
  AControl->FParent = this;
  // No window is created here. A windowed child gets its own from HandleNeeded, or from
  // CreateChildHandles when this control's window is created.
  Realign();
}

// Only unlinks the child: it is neither freed nor is its window destroyed, so the caller decides
// what becomes of it. A control that is not in the list, null included, is left alone.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  FControls.erase(it);
  AControl->FParent = nullptr;
  Realign();
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  CheckNewParent(AParent);
  // The native window belongs to the old parent's window: it is destroyed and,
  // once the new parent has a window, created again inside it.
  const bool hadWindow = HandleAllocated();
  if (hadWindow) {
    const FlagScope recreating(FRecreating, true);
    DestroyHandle();
  }
  TControl::SetParent(AParent);
  if (AParent && AParent->HandleAllocated()) {
    // Recreating() answers true here only if a window was destroyed above; a control that gets its
    // first window through a new parent reports false.
    const FlagScope recreating(FRecreating, hadWindow);
    HandleNeeded();
  }
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

// Climbs to the outermost parent first. For a button in a panel in a form, none with a window yet,
// the button's call reaches the form, whose CreateHandle creates the form's window and then,
// through CreateChildHandles, those of the panel and the button. When the calls return, FHandle is
// already set.
void TWinControl::HandleNeeded() {
  if (FHandle != 0) return;
  if (FParent) FParent->HandleNeeded();
  // Creating the parent's window may already have created ours.
  if (FHandle == 0) CreateHandle();
}

void TWinControl::CreateHandle() {
  if (FHandle != 0) return;
  CreateWnd();
  // After CreateWnd, because each child's CreateParams asks this control for its handle to use as
  // the parent window.
  CreateChildHandles();
}

void TWinControl::CreateChildHandles() {
  // Copy: a child's CreateWnd may change the list.
  const std::vector<TControl*> children = FControls;
  for (TControl* child : children) {
    // The parent is checked again because the copied list may still name a control that has moved
    // elsewhere since the copy was made.
    if (auto* win = dynamic_cast<TWinControl*>(child); win && win->GetParent() == this) win->HandleNeeded();
  }
}

// Gathers the current properties for a new window. An override can adjust them before CreateWnd
// uses them; since it runs at each creation, such changes also survive RecreateWnd.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = GetName();
  Params.WinClassName = ClassName();
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  Params.Visible = GetVisible();
  Params.Enabled = GetEnabled();
  Params.WndParent = 0;
  if (FParent) Params.WndParent = FParent->Handle();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // A control without a parent is accepted if an override of CreateParams supplied a parent window
  // or if it is a top-level window.
  if (FParent == nullptr && params.WndParent == 0 && !IsTopLevelWindow()) {
    throw EInvalidOperation(u"Control '" + GetName() + u"' has no parent window");
  }
  CreateWindowHandle(params);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  WindowCreateParams create;
  create.parent = Params.WndParent;
  create.className = Params.WinClassName;
  create.text = Params.Caption;
  // The rectangle holds edges, not a size: X 10, Y 20, Width 100 and Height 30 become left 10, top
  // 20, right 110 and bottom 50.
  create.bounds = RECT{Params.X, Params.Y, Params.X + Params.Width, Params.Y + Params.Height};
  create.visible = Params.Visible;
  create.enabled = Params.Enabled;
  // The window keeps a bare pointer to this control, so it must not outlive it; the destructor's
  // DestroyHandle sees to that.
  create.proc = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(this, hwnd, msg, wParam, lParam);
  };
  const HWND created = CreateWindowW(create);
  if (created == 0) throw EInvalidOperation(u"Error creating window for " + ClassName());
  FHandle = created;
}

void TWinControl::DestroyHandle() {
  if (FHandle == 0) return;
  for (TControl* child : FControls) {
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
  }
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // FHandle is cleared before the window is destroyed. Messages sent during DestroyWindow then no
  // longer match in RouteMessage and go to DefWindowProcW, so WndProc does not act for a window on
  // its way out.
  const HWND doomed = FHandle;
  FHandle = 0;
  if (doomed != 0) DestroyWindow(doomed);
}

void TWinControl::RecreateWnd() {
  // Without a window there is nothing to renew: the first creation will read the current
  // properties anyway.
  if (!HandleAllocated()) return;
  const FlagScope recreating(FRecreating, true);
  DestroyHandle();
  HandleNeeded();
}

LRESULT TWinControl::RouteMessage(TWinControl* control, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_CREATE arrives before CreateWindowW has returned the handle.
  if (control->FHandle == 0 && msg == WM_CREATE) control->FHandle = hwnd;
  if (control->FHandle != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Exceptions stop here instead of unwinding through the window system's own code. They are
  // reported on standard error and the message counts as answered with 0.
  try {
    return control->WndProc(msg, wParam, lParam);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", runtime::ToUtf8(control->ClassName()).c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown error in a window message\n", runtime::ToUtf8(control->ClassName()).c_str());
  }
  return 0;
}

// Goes straight to WndProc, so it works without a window too, and an exception reaches the caller
// instead of being caught by RouteMessage.
LRESULT TWinControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) { return WndProc(Msg, WParam, LParam); }

LRESULT TWinControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_SIZE:
    case WM_MOVE: {
      // The window's own rectangle, not the message's 16-bit halves, so that
      // large bounds are not cut short.
      RECT bounds{};
      if (FHandle == 0 || !GetWindowRect(FHandle, &bounds)) return 0;
      if (Msg == WM_SIZE) WMSize(bounds.Width(), bounds.Height());
      else WMMove(bounds.left, bounds.top);
      return 0;
    }
    case WM_SETFOCUS:
      // Set before DoEnter, so that an OnEnter handler already finds this control as the active
      // one. Losing the focus does not clear it, and a form is not recorded as its own active
      // control.
      if (TCustomForm* form = GetParentForm(this); form && form != this) form->FActiveControl = this;
      DoEnter();
      return 0;
    case WM_KILLFOCUS:
      DoExit();
      return 0;
    case WM_CONTEXTMENU:
      WMContextMenu(WParam, LParam);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_DESTROY:
      // The window went away under us (its parent's was destroyed).
      FHandle = 0;
      return 0;
    default:
      return DefaultHandler(Msg, WParam, LParam);
  }
}

LRESULT TWinControl::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (FHandle == 0) return 0;
  return DefWindowProcW(FHandle, Msg, WParam, LParam);
}

void TWinControl::WMSize(int width, int height) {
  // Our own SetBounds already stored the size; a size from outside (a
  // top-level window resized by the user or through MoveWindow) is taken over
  // here.
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  // Size first, then layout, then Resize, so whoever reacts to the resize finds the children
  // already in place.
  Realign();
  Resize();
}

void TWinControl::WMMove(int left, int top) {
  // Written to the fields directly; going through SetBounds would send the position back to the
  // window that just reported it.
  FLeft = left;
  FTop = top;
}

void TWinControl::BoundsChanged() {
  TControl::BoundsChanged();
  // The WM_SIZE that may follow finds the same size in the fields, and WMSize returns without a
  // second layout.
  if (FHandle != 0) MoveWindow(FHandle, FLeft, FTop, FWidth, FHeight, TRUE);
  Realign();
}

void TWinControl::SetEnabled(bool value) {
  // Compared before the base class stores the new value; afterwards the two would no longer
  // differ.
  const bool changed = value != GetEnabled();
  TControl::SetEnabled(value);
  if (changed && FHandle != 0) EnableWindow(FHandle, value ? TRUE : FALSE);
}

void TWinControl::CMVisibleChanged() {
  TControl::CMVisibleChanged();
  if (FHandle != 0) ShowWindow(FHandle, GetVisible() ? SW_SHOW : SW_HIDE);
}

TPoint TWinControl::ClientToScreen(TPoint point) const {
  if (FHandle != 0) {
    POINT p{point.X, point.Y};
    if (::ClientToScreen(FHandle, &p)) return {p.x, p.y};
  }
  return TControl::ClientToScreen(point);
}

void TWinControl::Realign() {
  // Children going away one by one need no layout.
  if (FAligning || ComponentState().Contains(csDestroying)) return;
  const FlagScope aligning(FAligning, true);
  TRect rect = GetClientRect();
  AlignControls(rect);
}

void TWinControl::AlignControls(TRect& Rect) {
  // Edges first in the platform's order, then the client-aligned controls get
  // what is left.
  static constexpr TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign align : kOrder) {
    for (TControl* child : FControls) {
      if (child->GetAlign() != align || !child->GetVisible()) continue;
      // Each placed edge control cuts its strip off Rect. With Rect 200 by 100 at the origin, an
      // alTop child 20 high and margins of 3 takes 3 + 20 + 3 = 26, so Rect.Top becomes 26 and the
      // child lands at (3, 3) with size 194 by 20. An alLeft child then starts at 26.
      // Client-aligned controls do not shrink Rect, so several of them share the same area.
      TRect area = Rect;
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (child->GetAlignWithMargins()) {
        ml = child->GetMargins()->GetLeft();
        mt = child->GetMargins()->GetTop();
        mr = child->GetMargins()->GetRight();
        mb = child->GetMargins()->GetBottom();
      }
      int w = child->GetWidth(), h = child->GetHeight();
      switch (align) {
        case alTop:
          // The limit keeps Rect from turning inside out: once the space is used up, the controls
          // that follow get an empty strip rather than a negative one.
          area.Bottom = std::min(Rect.Bottom, Rect.Top + mt + h + mb);
          Rect.Top = area.Bottom;
          break;
        case alBottom:
          area.Top = std::max(Rect.Top, Rect.Bottom - mt - h - mb);
          Rect.Bottom = area.Top;
          break;
        case alLeft:
          area.Right = std::min(Rect.Right, Rect.Left + ml + w + mr);
          Rect.Left = area.Right;
          break;
        case alRight:
          area.Left = std::max(Rect.Left, Rect.Right - ml - w - mr);
          Rect.Right = area.Left;
          break;
        default:
          break;
      }
      child->SetBounds(area.Left + ml, area.Top + mt, std::max(0, area.Width() - ml - mr),
                       std::max(0, area.Height() - mt - mb));
    }
  }
}

// Walks from the control up through its parents; one hidden or disabled ancestor is enough to
// refuse the focus.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->GetParent()) {
    if (!c->GetVisible() || !c->GetEnabled()) return false;
  }
  return true;
}

bool TWinControl::Focused() const { return FHandle != 0 && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMContextMenu(WPARAM wParam, LPARAM lParam) {
  // The macros keep the sign, which matters for the -1, -1 of a keyboard request and for screens
  // left of or above the main one.
  const int sx = GET_X_LPARAM(lParam);
  const int sy = GET_Y_LPARAM(lParam);
  const bool fromKeyboard = sx == -1 && sy == -1;
  const TPoint mouse = fromKeyboard ? TPoint{-1, -1} : ScreenToClient({sx, sy});
  bool handled = false;
  DoContextPopup(mouse, handled);
  if (handled) return;
  if (TPopupMenu* menu = GetPopupMenu(); menu && menu->GetAutoPopup()) {
    // A keyboard request has no mouse position, so the menu opens at the middle: for a control of
    // 100 by 40 that is client point (50, 20), turned into screen coordinates.
    const TPoint at = fromKeyboard ? ClientToScreen({GetWidth() / 2, GetHeight() / 2}) : TPoint{sx, sy};
    menu->SetPopupComponent(this);
    menu->Popup(at.X, at.Y);
    return;
  }
  // Unhandled requests go on to the parent, as the platform's default does.
  if (FParent) FParent->Perform(WM_CONTEXTMENU, wParam, lParam);
}

void TWinControl::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
}
