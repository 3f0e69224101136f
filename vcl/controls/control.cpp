/*
 * Holds the state shared by visual controls and passes each change on to the parent and to
 * overridable hooks. Setters return early when nothing changes, then store the value before
 * calling out, so hooks and the parent's layout see the new state. Layout changes go through
 * RequestAlign to the parent, which may call back into SetBounds. Coordinate conversion climbs the
 * parent chain.
 */
#include "vcl/controls/control.h"

#include "vcl/controls/win_control.h"
#include "vcl/menus/menus.h"

VUV_REGISTER_CLASS(TMargins) {
  c.Property(u"Left", &TMargins::GetLeft, &TMargins::SetLeft);
  c.Property(u"Top", &TMargins::GetTop, &TMargins::SetTop);
  c.Property(u"Right", &TMargins::GetRight, &TMargins::SetRight);
  c.Property(u"Bottom", &TMargins::GetBottom, &TMargins::SetBottom);
}

VUV_REGISTER_CLASS(TControl) {
  c.Property(u"Left", &TControl::GetLeft, &TControl::SetLeft);
  c.Property(u"Top", &TControl::GetTop, &TControl::SetTop);
  c.Property(u"Width", &TControl::GetWidth, &TControl::SetWidth);
  c.Property(u"Height", &TControl::GetHeight, &TControl::SetHeight);
  c.Enum(u"Align", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom"}, u"TAlign",
         &TControl::GetAlign, &TControl::SetAlign);
  c.Property(u"AlignWithMargins", &TControl::GetAlignWithMargins, &TControl::SetAlignWithMargins);
  // Registered without a setter: the margins object stays the same and only its four sides are
  // edited.
  c.Property(u"Margins", &TControl::GetMargins);
  c.Property(u"Visible", &TControl::GetVisible, &TControl::SetVisible);
  c.Property(u"Enabled", &TControl::GetEnabled, &TControl::SetEnabled);
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FMargins(new TMargins) {
  // The margins object is owned by this control and deleted in its destructor, so the captured
  // pointer does not outlive the control. While margins are ignored, editing them needs no
  // realign.
  FMargins->OnChange = [this](TObject*) {
    if (FAlignWithMargins) RequestAlign();
  };
}

TControl::~TControl() {
  // Withdraws the free notification registered with the menu, so the menu does not keep a pointer
  // to a destroyed control.
  SetPopupMenu(nullptr);
  if (FParent) FParent->RemoveControl(this);
  delete FMargins;
}

void TControl::CheckNewParent(const TWinControl* AParent) const {
  if (AParent == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
  // Walks from the proposed parent up to the root; meeting this control there would close a loop
  // in the parent chain. A null parent passes.
  for (const TWinControl* p = AParent; p; p = p->GetParent()) {
    if (p == this) throw EInvalidOperation(u"A control cannot be parented to one of its own children");
  }
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Checked before anything is detached, so a refused parent leaves the control where it was.
  CheckNewParent(AParent);
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // Remembers the request for comparison after the realign. If an alTop control asks for width 50
  // and the parent restores 200, the nested SetBounds has run the hooks for 200, and this outer
  // call must not run them again.
  const TRect asked = BoundsRect();
  // An aligned control keeps the place its parent gives it. When the parent
  // placed it again, that inner call has already done the rest.
  if (FAlign != alNone) RequestAlign();
  if (BoundsRect() != asked) return;
  BoundsChanged();
  if (resized) Resize();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  FAlign = value;
  RequestAlign();
}

void TControl::SetAlignWithMargins(bool value) {
  if (value == FAlignWithMargins) return;
  FAlignWithMargins = value;
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

void TControl::BoundsChanged() {}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  // The hook runs before the parent lays out its controls again.
  CMVisibleChanged();
  RequestAlign();
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  CMEnabledChanged();
}

void TControl::SetPopupMenu(TPopupMenu* value) {
  if (value == FPopupMenu) return;
  TComponent* oldMenu = FPopupMenu;
  // The old menu is released before the new one is registered, so at most one menu holds a
  // notification for this field.
  if (oldMenu) oldMenu->RemoveFreeNotification(this);
  FPopupMenu = value;
  TComponent* newMenu = value;
  if (newMenu) newMenu->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FPopupMenu) {
    // Cleared directly, not through SetPopupMenu, which would call back into the menu being
    // removed.
    FPopupMenu = nullptr;
  }
}

TPoint TControl::ClientOrigin() const {
  TPoint origin{FLeft, FTop};
  if (FParent) {
    // The parent's own conversion adds its ancestors' offsets: a control at (10, 5) in a parent
    // whose client origin is (100, 200) gets (110, 205). Without a parent, the result is just Left
    // and Top.
    const TPoint parentOrigin = FParent->ClientToScreen({0, 0});
    origin.X += parentOrigin.X;
    origin.Y += parentOrigin.Y;
  }
  return origin;
}

TPoint TControl::ClientToScreen(TPoint point) const {
  const TPoint origin = ClientOrigin();
  return {point.X + origin.X, point.Y + origin.Y};
}

TPoint TControl::ScreenToClient(TPoint point) const {
  // Goes through the virtual ClientToScreen, so a class that overrides that method gets a matching
  // inverse here.
  const TPoint origin = ClientToScreen({0, 0});
  return {point.X - origin.X, point.Y - origin.Y};
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}
