/*
 * Words engine failures and reports them while the program runs. The notice chains itself behind
 * the handlers already on the browser: an event first runs the earlier handler, then passes its
 * text to Tell, which writes to standard error and may go on to a message box. The hooks hold a
 * plain pointer to the notice, so it has to stay alive as long as the browser can raise these
 * events.
 */
#include "app/engine_failures.h"

#include <cctype>
#include <cstdio>

#include "runtime/text/ustring.h"
#include "runtime/window/window_backend.h"

std::string DescribeStartFailure(HRESULT errorCode) {
  char code[16];
  // Failure codes are negative as a signed HRESULT; the cast gives %X the unsigned value it
  // expects. The result is ten characters and a terminator, which fits the 16.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(errorCode));
  return std::string("the browser could not be started (error ") + code + ")";
}

std::string DescribeProcessFailure(TVuvWebBrowserProcessFailedKind kind) {
  switch (kind) {
    case pfkBrowserProcessExited: return "the browser process ended unexpectedly";
    case pfkRenderProcessExited: return "the page's renderer process ended unexpectedly";
    case pfkRenderProcessUnresponsive: return "the page stopped responding";
    case pfkFrameRenderProcessExited: return "a frame's renderer process ended unexpectedly";
    case pfkUtilityProcessExited: return "a utility process of the browser ended unexpectedly";
    case pfkSandboxHelperProcessExited: return "the browser's sandbox helper ended unexpectedly";
    case pfkGpuProcessExited: return "the browser's GPU process ended unexpectedly";
    case pfkPpapiPluginProcessExited:
    case pfkPpapiBrokerProcessExited: return "a plug-in process of the browser ended unexpectedly";
    case pfkUnknownProcessExited: break;
  }
  // Reached for the unknown kind and for a value none of the cases names, so there is text for
  // every input.
  return "a process of the browser ended unexpectedly";
}

bool LosesThePage(TVuvWebBrowserProcessFailedKind kind) {
  return kind == pfkBrowserProcessExited || kind == pfkRenderProcessExited;
}

TEngineFailureNotice::TEngineFailureNotice(TVuvWebBrowser* ABrowser, bool withDialog)
    : FBrowser(ABrowser), FWithDialog(withDialog) {
  if (!FBrowser) return;
  // The capture copies the old handler before the assignment replaces it. Reading the field inside
  // the lambda instead would make the handler call itself.
  FBrowser->OnInitializationFailed = [this, previous = FBrowser->OnInitializationFailed](TObject* Sender,
                                                                                        HRESULT errorCode) {
    if (previous) previous(Sender, errorCode);
    Tell(DescribeStartFailure(errorCode), FWithDialog);
  };
  FBrowser->OnProcessFailed = [this, previous = FBrowser->OnProcessFailed](
                                  TObject* Sender, TVuvWebBrowserProcessFailedParams& Params) {
    if (previous) previous(Sender, Params);
    // With dialogs on, a GPU process exit still goes to standard error only, while a renderer exit
    // also opens a box.
    Tell(DescribeProcessFailure(Params.ProcessFailedKind), FWithDialog && LosesThePage(Params.ProcessFailedKind));
  };
}

void TEngineFailureNotice::Tell(const std::string& what, bool withDialog) {
  std::fprintf(stderr, "vuv-browser: %s\n", what.c_str());
  std::fflush(stderr);
  // Headless, a message box only repeats the line on standard error.
  if (!withDialog || std::string(runtime::CurrentWindowBackend().Name()) == "headless") return;
  std::string sentence = what + ".";
  // The appended period means index 0 exists even for an empty text. toupper is undefined for
  // negative values, hence the unsigned char.
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  const String text = runtime::FromUtf8(sentence);
  MessageBoxW(0, text.c_str(), u"vuv-browser", MB_OK | MB_ICONERROR);
}
