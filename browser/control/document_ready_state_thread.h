#pragma once
// Polls a control every 100 ms until its current document reports itself
// complete, then raises the control's OnDocumentComplete. It touches the
// control only through synchronized calls (and its ready flag).

#include "vcl/classes/thread.h"

class TVuvCustomWebBrowser;

class TVuvWebBrowserDocumentReadyStateThread : public TThread {
  VUV_CLASS(TVuvWebBrowserDocumentReadyStateThread, TThread)

 public:
  explicit TVuvWebBrowserDocumentReadyStateThread(TVuvCustomWebBrowser* AWebBrowser);

 protected:
  void Execute() override;

 private:
  TVuvCustomWebBrowser* FWebBrowser;
};
