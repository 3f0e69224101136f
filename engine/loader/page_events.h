/*
 * Bundles the handler lists with the one pointer that is passed as sender when they are raised.
 * Concerns such as NewWindows and PageHealth keep a reference to the struct, build their arguments
 * and call Raise on the list they need, so they depend on neither the view's class nor each other.
 */
#pragma once
// The host's handlers for the web view's events, one list per event, shared
// by the view (which registers and removes them) and its concerns (which
// raise them, with the view as sender).

#include "engine/public/webview2.h"
#include "engine/support/event_list.h"

namespace engine::loader {

struct PageEvents {
  explicit PageEvents(ICoreWebView2* view) : sender(view) {}
  // Not copyable, because the concerns raise events on the instance they refer to: a handler added
  // to a copy's list would not be reached through it.
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // A plain pointer that takes no reference, so this struct does not keep the view alive. It is
  // fixed at construction, and the view must still exist whenever an event is raised with it.
  ICoreWebView2* const sender;

  // Each list here has its line in Clear; a new one needs the same, or its handlers would stay
  // registered after the close.
  EventList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  EventList<ICoreWebView2ContentLoadingEventHandler> contentLoading;
  EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullScreenChanged;
  EventList<ICoreWebView2DocumentTitleChangedEventHandler> documentTitleChanged;
  EventList<ICoreWebView2FrameNavigationStartingEventHandler> frameNavigationStarting;
  EventList<ICoreWebView2FrameNavigationCompletedEventHandler> frameNavigationCompleted;
  EventList<ICoreWebView2HistoryChangedEventHandler> historyChanged;
  EventList<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  EventList<ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
  EventList<ICoreWebView2ProcessFailedEventHandler> processFailed;
  EventList<ICoreWebView2ScriptDialogOpeningEventHandler> scriptDialogOpening;
  EventList<ICoreWebView2SourceChangedEventHandler> sourceChanged;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested;
  EventList<ICoreWebView2DOMContentLoadedEventHandler> domContentLoaded;
  EventList<ICoreWebView2DownloadStartingEventHandler> downloadStarting;
  EventList<ICoreWebView2ContextMenuRequestedEventHandler> contextMenuRequested;

  // At the view's close: no handler is called any more.
  void Clear() {
    navigationStarting.Clear();
    navigationCompleted.Clear();
    contentLoading.Clear();
    fullScreenChanged.Clear();
    documentTitleChanged.Clear();
    frameNavigationStarting.Clear();
    frameNavigationCompleted.Clear();
    historyChanged.Clear();
    newWindowRequested.Clear();
    permissionRequested.Clear();
    processFailed.Clear();
    scriptDialogOpening.Clear();
    sourceChanged.Clear();
    webMessageReceived.Clear();
    webResourceRequested.Clear();
    windowCloseRequested.Clear();
    domContentLoaded.Clear();
    downloadStarting.Clear();
    contextMenuRequested.Clear();
  }
};

}  // namespace engine::loader
