#pragma once
// TVuvWebBrowserDelegate: what a back end may ask of its control. The control
// implements it; a back end raises the control's events through these hooks
// and reads the control's state through these queries, and through nothing
// else of the control's protected part. Every hook does nothing and every
// query answers its empty value unless the control overrides it, so a back
// end may raise any of them at any time.

#include <cstdint>

#include "browser/models/events.h"
#include "runtime/com/types.h"

class TVuvBitmap;
class TMemoryStream;

class TVuvWebBrowserDelegate {
 public:
  // Navigation and page events of the engine.
  virtual void DoBeforeNavigate(TVuvCustomWebBrowserBeforeNavigateParams&) {}
  virtual void DoNavigateComplete(TVuvCustomWebBrowserNavigateCompleteParams&) {}
  virtual void DoBeforeFrameNavigate(TVuvCustomWebBrowserBeforeFrameNavigateParams&) {}
  virtual void DoFrameNavigateComplete(TVuvCustomWebBrowserFrameNavigateCompleteParams&) {}
  virtual void DoSourceChanged(TVuvWebBrowserSourceChangedParams&) {}
  virtual void DoHistoryChanged() {}
  virtual void DoDocumentTitleChanged() {}
  virtual void DoContainsFullScreenElementChanged() {}
  virtual void DoNewWindowRequested(TVuvWebBrowserNewWindowRequestedParams&) {}
  virtual void DoPermissionRequested(TVuvWebBrowserPermissionRequestedParams&) {}
  virtual void DoProcessFailed(TVuvWebBrowserProcessFailedParams&) {}
  virtual void DoScriptDialogOpening(TVuvWebBrowserScriptDialogOpeningParams&) {}
  virtual void DoWebMessageReceived(TVuvWebBrowserWebMessageReceivedParams&) {}
  virtual void DoWebResourceRequested(TVuvWebBrowserWebResourceRequestedParams&) {}
  virtual void DoWindowCloseRequested() {}
  virtual void DoZoomFactorChanged() {}
  virtual void DoAcceleratorKeyPressed(std::uint16_t&) {}
  virtual void DoCloseForm() {}
  virtual void DoHardwareButtonClicked() {}
  // The document-ready poll found the current document complete.
  virtual void DoDocumentComplete() {}

  // The engine's start: up, or failed at its environment or controller step
  // with the engine's code (the control then stays without a view until it
  // is initialized again).
  virtual void DoInitialized() {}
  virtual void DoInitializationFailed(HRESULT) {}

  // DevTools protocol and console.
  virtual void DoDevToolsMethodCompleted(const String&, const String&) {}
  virtual void DoDevToolsSubscribedEvent(const String&, const String&) {}
  virtual void DoGetConsoleMessage(const TVuvWebBrowserLogEntry&) {}

  // Services: screenshots, cookies, printing, context menus, downloads.
  virtual void DoCaptureScreenShot(TVuvBitmap*) {}
  virtual void DoGetCookies(const TVuvWebBrowserCookieArray&) {}
  virtual void DoGetPrintPDFStream(TMemoryStream*) {}
  virtual void DoPrintedToPDF(bool) {}
  virtual void DoPrinted(bool) {}
  virtual void DoCustomContextMenuItemSelected(TVuvWebBrowserCustomContextMenuItem*) {}
  // The page's context menu: the host may edit the list, or set, replace or
  // clear the popup menu shown instead.
  virtual void DoGetContextMenu(const TVuvWebBrowserTargetItem&, TVuvWebBrowserContextMenuItemList*) {}
  virtual void DoGetPopupMenuForContextMenu(const TVuvWebBrowserTargetItem&, TPopupMenu*&) {}
  virtual void DoDownloadStarted(TVuvWebBrowserDownload*, bool&, bool&, bool&, bool&) {}
  virtual void DoDownloadStateChanged(TVuvWebBrowserDownload*, TVuvWebBrowserDownloadState, bool&, bool&, bool&) {}
  virtual void DoDownloadBytesReceivedChanged(TVuvWebBrowserDownload*, std::int64_t, bool&, bool&, bool&) {}
  virtual void DoDownloadEstimatedEndTimeChanged(TVuvWebBrowserDownload*, TDateTime, bool&, bool&, bool&) {}

  // The control's state a back end reads.
  virtual bool Initialized() const { return false; }
  virtual bool Ready() const { return false; }
  // Whether the back end frees the bridges' dispatchers itself.
  virtual bool CanDestroyDispatch() const { return true; }
  // Whether the engine's view may be shown now.
  virtual bool CanShowBrowser() { return true; }
  // Whether the built-in page is loaded when the engine comes up.
  virtual bool ShowInitializedPage() { return true; }
  // For the page's context menu: the control's own popup menu, whether it
  // stands for the page's menu, the control's paint scale and where a point
  // of its client area is on the screen.
  virtual TPopupMenu* ContextPopupMenu() const { return nullptr; }
  virtual bool UsePopupMenuAsContextMenu() const { return false; }
  virtual double PaintScaleFactor() const { return 1.0; }
  virtual POINT ClientPointToScreen(POINT APoint) const { return APoint; }

 protected:
  // Never freed through this interface: the control's life is its own.
  ~TVuvWebBrowserDelegate() = default;
};
