#pragma once
// What each navigation, page, web-message and keyboard event of the engine
// does in the back end: read the engine's arguments (a failed getter leaves
// the field's default), raise the control's event, and write back only what
// the handler may change. Each takes the back end, which may be null (the
// event then reaches no control).

#include "engine/public/webview2.h"
#include "runtime/text/ustring.h"

class TVuvWinWebBrowser;

class TVuvWinWebBrowserEvents {
 public:
  static HRESULT NavigationStarting(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                    ICoreWebView2NavigationStartingEventArgs* args);
  static HRESULT NavigationCompleted(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                     ICoreWebView2NavigationCompletedEventArgs* args);
  static HRESULT FrameNavigationStarting(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                         ICoreWebView2NavigationStartingEventArgs* args);
  static HRESULT FrameNavigationCompleted(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                          ICoreWebView2NavigationCompletedEventArgs* args);
  static HRESULT SourceChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                               ICoreWebView2SourceChangedEventArgs* args);
  static HRESULT HistoryChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender, IUnknown* args);
  static HRESULT DocumentTitleChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender, IUnknown* args);
  static HRESULT ContainsFullScreenElementChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                                  IUnknown* args);
  static HRESULT WindowCloseRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender, IUnknown* args);
  static HRESULT ZoomFactorChanged(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2Controller* sender, IUnknown* args);
  static HRESULT ContentLoading(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                ICoreWebView2ContentLoadingEventArgs* args);
  static HRESULT DOMContentLoaded(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                  ICoreWebView2DOMContentLoadedEventArgs* args);
  static HRESULT NewWindowRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                    ICoreWebView2NewWindowRequestedEventArgs* args);
  static HRESULT PermissionRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                     ICoreWebView2PermissionRequestedEventArgs* args);
  static HRESULT ProcessFailed(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                               ICoreWebView2ProcessFailedEventArgs* args);
  static HRESULT ScriptDialogOpening(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                     ICoreWebView2ScriptDialogOpeningEventArgs* args);
  static HRESULT WebResourceRequested(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                      ICoreWebView2WebResourceRequestedEventArgs* args);
  // The record's fields stay empty where the engine's getters fail; what the
  // handler changes in it goes nowhere.
  static HRESULT WebMessageReceived(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                    ICoreWebView2WebMessageReceivedEventArgs* args);
  static HRESULT AcceleratorKeyPressed(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2Controller* sender,
                                       ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  // A message page script wrote into the host object "bridge": the control
  // hears it as a navigation start to the message, which becomes its URL.
  // There is no navigation, so a cancel changes nothing.
  static void BridgeMessage(TVuvWinWebBrowser* AWebBrowser, const String& AMessage);
};
