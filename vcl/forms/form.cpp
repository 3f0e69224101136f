#include "vcl/forms/form.h"

#include "vcl/forms/application.h"
#include "vcl/forms/design_reader.h"

VUV_REGISTER_CLASS(TCustomForm) {
  c.Property(u"Caption", &TCustomForm::GetCaption, &TCustomForm::SetCaption);
  c.Property(u"ClientWidth", &TCustomForm::GetClientWidth, &TCustomForm::SetClientWidth);
  c.Property(u"ClientHeight", &TCustomForm::GetClientHeight, &TCustomForm::SetClientHeight);
  c.Property(u"Color", &TCustomForm::GetColor, &TCustomForm::SetColor);
  c.Property(u"Font", &TCustomForm::GetFont);
  c.Property(u"OldCreateOrder", &TCustomForm::GetOldCreateOrder, &TCustomForm::SetOldCreateOrder);
  c.Property(u"PixelsPerInch", &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch);
  c.Property(u"TextHeight", &TCustomForm::GetTextHeight, &TCustomForm::SetTextHeight);
  c.Event(u"OnCreate", &TCustomForm::OnCreate);
  c.Event(u"OnDestroy", &TCustomForm::OnDestroy);
  c.Event(u"OnShow", &TCustomForm::OnShow);
}

VUV_REGISTER_CLASS(TForm) {}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FFont(new TFont()) {
  SetVisible(false);
}

TCustomForm::~TCustomForm() {
  if (!FDestroyed) DoDestroy();
  // Never creates an application: forms may outlive it.
  if (TApplication* app = CurrentApplication(); app && app->MainForm() == this) app->ClearMainForm();
  delete FFont;
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  const String design = StoredDesign();
  if (!design.empty()) {
    try {
      ReadComponentDesign(*this, design);
    } catch (...) {
      // The handlers the design bound so far must not run on a form that was
      // never created.
      FDestroyed = true;
      throw;
    }
  }
  // OldCreateOrder only moves OnCreate before descendants' constructors on
  // the platform; here the design is read after all of them, so both orders
  // run it now.
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  if (!FDestroyed) DoDestroy();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  FDestroyed = true;
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::SetCaption(const String& value) {
  FCaption = value;
  if (HandleAllocated()) SetWindowTextW(WindowHandle(), value.c_str());
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  // A form placed inside another control (embedded) gets a child window there,
  // as TWinControl decides; without a parent it is a top-level window.
  TWinControl::CreateParams(Params);
  Params.Caption = FCaption;
}

void TCustomForm::Show() {
  HandleNeeded();
  SetVisible(true);
}

void TCustomForm::CMVisibleChanged() {
  if (GetVisible()) HandleNeeded();
  TWinControl::CMVisibleChanged();
  if (GetVisible()) DoShow();
}

void TCustomForm::Close() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application() && Application()->MainForm() == this) {
    Application()->Terminate();
  } else if (action == caHide || action == caMinimize) {
    Hide();
  } else if (action == caFree) {
    Hide();
    Release();
  }
}

void TCustomForm::Release() { PostMessageW(Handle(), CM_RELEASE, 0, 0); }

LRESULT TCustomForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_CLOSE) {
    Close();
    return 0;
  }
  if (Msg == CM_RELEASE) {
    // Nothing of this object may be touched after this.
    Free();
    return 0;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}

namespace {

// The focus lies in a window inside the control's own (an embedded view that
// takes the keys for it): taking it to the control would leave that window
// without the keyboard.
bool FocusInside(TWinControl* Control) {
  if (!Control->HandleAllocated()) return false;
  for (HWND hwnd = GetFocus(); hwnd != 0; hwnd = GetParent(hwnd)) {
    if (GetParent(hwnd) == Control->WindowHandle()) return true;
  }
  return false;
}

}  // namespace

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  FActiveControl = Control;
  if (Control && Control->CanFocus() && !Control->Focused() && !FocusInside(Control)) Control->SetFocus();
}

TCustomForm* GetParentForm(TControl* Control) {
  for (TControl* current = Control; current; current = current->GetParent()) {
    if (auto* form = dynamic_cast<TCustomForm*>(current)) return form;
  }
  return nullptr;
}
