/*
 * Shows modal messages through the window back end's message box, with caption and icon picked
 * from the dialog type. ShowMessage is the mtCustom case of MessageDlg.
 */
#include "vcl/dialogs/dialogs.h"

#include "runtime/system/files.h"
#include "runtime/window/window.h"

namespace {

const char16_t* CaptionFor(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return u"Warning";
    case mtError: return u"Error";
    case mtInformation: return u"Information";
    case mtConfirmation: return u"Confirm";
    case mtCustom: break;
  }
  return u"";
}

UINT IconFor(TMsgDlgType type) {
  switch (type) {
    case mtError: return MB_ICONERROR;
    case mtInformation:
    case mtConfirmation:
    case mtWarning: return MB_ICONINFORMATION;
    case mtCustom: break;
  }
  return 0;
}

}  // namespace

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons, int) {
  // The message box offers one OK button; every dialog is answered with it.
  const String caption = DlgType == mtCustom ? runtime::ExtractFileName(runtime::ProgramFileName())
                                             : String(CaptionFor(DlgType));
  // The owner is 0, so the box is tied to no window of the program. For mtCustom IconFor adds 0,
  // which leaves plain MB_OK.
  const int answer = MessageBoxW(0, Msg.c_str(), caption.c_str(), MB_OK | IconFor(DlgType));
  return answer == IDOK ? mrOk : mrCancel;
}

void ShowMessage(const String& Msg) { MessageDlg(Msg, mtCustom, {mbOK}); }
