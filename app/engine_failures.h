#pragma once
// What the program says when its engine fails: the words for a failed start
// and for each kind of process failure, and a notice that tells the user
// (standard error always, a dialog as well on a display).

#include <string>

#include "browser/control/web_browser.h"

// "the browser could not be started (error 0x80004005)"
std::string DescribeStartFailure(HRESULT errorCode);
// "the browser process ended unexpectedly", and so on for each kind.
std::string DescribeProcessFailure(TVuvWebBrowserProcessFailedKind kind);
// Whether the page is lost with it (the browser or the page's renderer); the
// browser starts other helpers again, and a page that stopped responding may
// come back.
bool LosesThePage(TVuvWebBrowserProcessFailedKind kind);

class TEngineFailureNotice {
 public:
  // Hooks the browser's failure events, keeping handlers already set. With
  // `withDialog` false (a run that ends by itself) only standard error hears;
  // the dialog is only for failures that lose the page.
  TEngineFailureNotice(TVuvWebBrowser* ABrowser, bool withDialog);
  TEngineFailureNotice(const TEngineFailureNotice&) = delete;
  TEngineFailureNotice& operator=(const TEngineFailureNotice&) = delete;

 private:
  void Tell(const std::string& what, bool withDialog);
  TVuvWebBrowser* FBrowser;
  bool FWithDialog;
};
