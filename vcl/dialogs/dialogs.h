#pragma once
// Modal message dialogs over the window back end's message box (a real
// dialog on a display; standard error and OK when headless).

#include "runtime/text/ustring.h"
#include "vcl/system/sets.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using enum TMsgDlgBtn;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// Shows the message and waits until the user answers; returns the modal
// result of the button chosen (mrOk for the OK button).
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
// An information message with one OK button and the program's name as caption.
void ShowMessage(const String& Msg);
