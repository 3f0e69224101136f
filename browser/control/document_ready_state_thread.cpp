/*
 * Waits for a page on a worker thread: each round synchronizes an initialization check, sleeps,
 * then tests the ready flag. The first round that finds it set raises the completion event and
 * ends the loop, as does a missing control or back end.
 */
#include "browser/control/document_ready_state_thread.h"

#include "browser/control/custom_web_browser.h"
#include "runtime/system/sleep.h"

VUV_REGISTER_CLASS(TVuvWebBrowserDocumentReadyStateThread) {}

TVuvWebBrowserDocumentReadyStateThread::TVuvWebBrowserDocumentReadyStateThread(TVuvCustomWebBrowser* AWebBrowser)
    : TThread(true), FWebBrowser(AWebBrowser) {
  // The object outlives Execute, so its holder has to free it.
  SetFreeOnTerminate(false);
}

void TVuvWebBrowserDocumentReadyStateThread::Execute() {
  while (!Terminated()) {
    if (!FWebBrowser || !FWebBrowser->WebBrowser()) {
      Terminate();
      break;
    }
    Synchronize([this] { FWebBrowser->CheckApplicationInitialized(); });
    // Short sleeps so a stop request is answered quickly.
    for (int slept = 0; slept < 100 && !Terminated(); slept += 10) Sleep(10);
    if (FWebBrowser->Ready()) {
      Synchronize([this] {
        TVuvWebBrowserDelegate* delegate = FWebBrowser;
        delegate->DoDocumentComplete();
      });
      Terminate();
    }
  }
}
