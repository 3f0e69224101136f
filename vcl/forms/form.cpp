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
  if (Application() && Application()->MainForm() == this) Application()->ClearMainForm();
  delete FFont;
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  const String design = StoredDesign();
  if (!design.empty()) ReadComponentDesign(*this, design);
  if (!FOldCreateOrder) DoCreate();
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
  TWinControl::CreateParams(Params);
  Params.Caption = FCaption;
  Params.WndParent = 0;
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
    if (Application()) Application()->ReleaseForm(this);
  }
}

LRESULT TCustomForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_CLOSE) {
    Close();
    return 0;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}
