#pragma once
// Forms: top-level windows built from a stored design. The design is read
// after construction (through published properties), then OnCreate runs;
// OnDestroy runs when destruction begins (not for a form whose design could
// not be read: its OnCreate never ran either).

#include "vcl/controls/win_control.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"

// Posted to a form's window by Release; private to forms.
inline constexpr UINT CM_RELEASE = 0xB021;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TCustomForm : public TWinControl {
  VUV_CLASS(TCustomForm, TWinControl)

 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value);
  int GetClientWidth() const { return ClientWidth(); }
  void SetClientWidth(int value) { SetBounds(GetLeft(), GetTop(), value, GetHeight()); }
  int GetClientHeight() const { return ClientHeight(); }
  void SetClientHeight(int value) { SetBounds(GetLeft(), GetTop(), GetWidth(), value); }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TFont* GetFont() const { return FFont; }
  bool GetOldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool value) { FOldCreateOrder = value; }
  int GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
  int GetTextHeight() const { return FTextHeight; }
  void SetTextHeight(int value) { FTextHeight = value; }

  // Shows the form (creating its window) and runs OnShow.
  void Show();
  // Asks OnClose what to do; the main form's closing ends the application.
  void Close();
  // Frees the form from the message loop once the messages already waiting
  // have been handled. Through the form's window, so a form freed meanwhile
  // is not freed again.
  void Release();

  // The control that has (or gets, once the form is active) the keyboard
  // focus; none when the form itself has it. Setting it focuses the control
  // when it can take the focus.
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);

  // The stored design of this form class: the text of a form file, or empty.
  virtual String StoredDesign() const { return String(); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;

 protected:
  bool IsTopLevelWindow() const override { return true; }
  void CreateParams(TCreateParams& Params) override;
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  void CMVisibleChanged() override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();

 private:
  String FCaption;
  TColor FColor = clBtnFace;
  TFont* FFont;
  bool FOldCreateOrder = false;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  bool FDestroyed = false;
  TWinControl* FActiveControl = nullptr;
  friend class TWinControl;  // keeps FActiveControl current
};

// The form a control sits on (through its parents), or none.
TCustomForm* GetParentForm(TControl* Control);

class TForm : public TCustomForm {
  VUV_CLASS(TForm, TCustomForm)

 public:
  using TCustomForm::TCustomForm;
};
