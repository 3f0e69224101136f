/*
 * Keeps the paint scale of a control in line with its window's display and routes painting to the
 * run-time or design-time method. The factor is read once the window exists and again on each
 * WM_DPICHANGED; ChangeScale is called only when it differs.
 */
#include "vcl/pack/vuv_custom_control.h"

#include <cmath>
#include <cstdint>

VUV_REGISTER_CLASS(TVuvCustomControl) {
  c.Property(u"Version", &TVuvCustomControl::GetVersion);
}

TVuvCustomControl::TVuvCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

bool TVuvCustomControl::IsDesignTime() const {
  if (!IsDesigning()) return false;
  const TComponent* owner = GetOwner();
  // Without an owner there is no loading state to consult, so the answer is false.
  if (!owner) return false;
  const TComponentState state = owner->ComponentState();
  return !state.Contains(csReading) && !state.Contains(csLoading);
}

int TVuvCustomControl::ScalePaintValue(int v) const {
  // At 1.25 the percentage is 125, so 10 becomes 12.5 and rounds to 13; the floating-point
  // overload keeps 12.5.
  return MulDiv(v, static_cast<int>(std::lround(FPaintScaleFactor * 100.0)), 100);
}

double TVuvCustomControl::ScalePaintValue(double v) const {
  return v * static_cast<double>(std::lround(FPaintScaleFactor * 100.0)) / 100.0;
}

String TVuvCustomControl::GetVersion() const { return u"1.0.0.0"; }

String TVuvCustomControl::GetDocumentationAddress() const { return String(); }

void TVuvCustomControl::Resize() {
  TCustomControl::Resize();
  UpdateControlAfterResize();
}

void TVuvCustomControl::CreateWnd() {
  TCustomControl::CreateWnd();
  // Needs the handle that the inherited call creates.
  UpdatePaintScaleFactor();
}

void TVuvCustomControl::UpdatePaintScaleFactor() {
  if (!HandleAllocated()) return;
  const double factor = GetDpiForWindow(WindowHandle()) / 96.0;
  if (factor <= 0 || factor == FPaintScaleFactor) return;
  const double old = FPaintScaleFactor;
  // Stored before the hook runs, so ScalePaintValue already uses the new factor inside
  // ChangeScale.
  FPaintScaleFactor = factor;
  ChangeScale(factor, old);
}

LRESULT TVuvCustomControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_DPICHANGED) {
    // The low word carries the new DPI; 144 gives 1.5.
    const double factor = LOWORD(WParam) / 96.0;
    if (factor > 0 && factor != FPaintScaleFactor) {
      const double old = FPaintScaleFactor;
      FPaintScaleFactor = factor;
      ChangeScale(factor, old);
    }
    return 0;
  }
  return TCustomControl::WndProc(Msg, WParam, LParam);
}

void TVuvCustomControl::ChangeScale(double, double) {}

void TVuvCustomControl::Paint() {
  if (IsDesigning()) PaintDesignTime();
  else PaintControl();
}
