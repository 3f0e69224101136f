/*
 * Gives the engine the objects it calls when the environment or the controller is ready, when the
 * focus moves and when the view reports an event. Start-up runs through two of them in order,
 * since the controller can only be asked for once the environment exists. The focus sinks share
 * one Invoke with a virtual step, while the remaining events are aliases of TCoreWebView2EventSink
 * that pass the back end, the sender and the arguments to a function. The sinks own no back end:
 * they reach it through the link, which may be empty by the time a call arrives.
 */
#pragma once
// The back end's engine callbacks, one class per engine interface.

#include "edge/events/win_web_browser_events.h"
#include "edge/sinks/context_menu_sinks.h"
#include "edge/sinks/download_sinks.h"
#include "edge/sinks/sink.h"

// Environment creation: stores the environment and asks for the controller.
class TCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Environment* webViewEnvironment) override;
};

// Controller creation: brings the view up (S_FALSE without a back end).
class TCoreWebView2CreateCoreWebView2ControllerCompletedHandler final
    : public TCoreWebView2Sink<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) override;
};

// The focus callbacks share their Invoke and differ in their focus step.
class TCoreWebView2FocusChangedEventHandler : public TCoreWebView2Sink<ICoreWebView2FocusChangedEventHandler> {
 public:
  using TCoreWebView2Sink::TCoreWebView2Sink;
  // The derived classes leave this alone and replace only FocusChanged, so a change here affects
  // both gaining and losing the focus.
  HRESULT Invoke(ICoreWebView2Controller* sender, IUnknown* args) override;

 protected:
  // The base step does nothing; a derived class that forgets its override still compiles and
  // simply ignores the focus change.
  virtual void FocusChanged(TVuvWinWebBrowser*) {}
};

class TCoreWebView2GotFocusEventHandler final : public TCoreWebView2FocusChangedEventHandler {
 public:
  using TCoreWebView2FocusChangedEventHandler::TCoreWebView2FocusChangedEventHandler;

 protected:
  void FocusChanged(TVuvWinWebBrowser* AWebBrowser) override;
};

class TCoreWebView2LostFocusEventHandler final : public TCoreWebView2FocusChangedEventHandler {
 public:
  using TCoreWebView2FocusChangedEventHandler::TCoreWebView2FocusChangedEventHandler;

 protected:
  void FocusChanged(TVuvWinWebBrowser* AWebBrowser) override;
};

// Makes Name a sink type with the function fixed at compile time. Sender and Args are taken from
// the signature of Interface::Invoke, so a function whose parameters do not fit fails to compile.
// For NavigationStarting the function gets the back end, the view and the navigation's arguments.
// The back end is null once it is gone, and the sink does not check this, so each function named
// here has to.
#define VUV_EVENT_SINK(Name, Interface, Algorithm) \
  using Name = TCoreWebView2EventSink<Interface, &Algorithm>

using E = TVuvWinWebBrowserEvents;
// Accelerator keys and zoom changes are reported by the controller, so their functions get a
// controller as sender, not the view.
VUV_EVENT_SINK(TCoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2AcceleratorKeyPressedEventHandler,
               E::AcceleratorKeyPressed);
VUV_EVENT_SINK(TCoreWebView2NavigationStartingEventHandler, ICoreWebView2NavigationStartingEventHandler,
               E::NavigationStarting);
VUV_EVENT_SINK(TCoreWebView2NavigationCompletedEventHandler, ICoreWebView2NavigationCompletedEventHandler,
               E::NavigationCompleted);
VUV_EVENT_SINK(TCoreWebView2ContentLoadingEventHandler, ICoreWebView2ContentLoadingEventHandler, E::ContentLoading);
VUV_EVENT_SINK(TCoreWebView2ContainsFullScreenElementChangedEventHandler,
               ICoreWebView2ContainsFullScreenElementChangedEventHandler, E::ContainsFullScreenElementChanged);
VUV_EVENT_SINK(TCoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2DocumentTitleChangedEventHandler,
               E::DocumentTitleChanged);
VUV_EVENT_SINK(TCoreWebView2FrameNavigationStartingEventHandler, ICoreWebView2FrameNavigationStartingEventHandler,
               E::FrameNavigationStarting);
VUV_EVENT_SINK(TCoreWebView2FrameNavigationCompletedEventHandler, ICoreWebView2FrameNavigationCompletedEventHandler,
               E::FrameNavigationCompleted);
VUV_EVENT_SINK(TCoreWebView2HistoryChangedEventHandler, ICoreWebView2HistoryChangedEventHandler, E::HistoryChanged);
VUV_EVENT_SINK(TCoreWebView2NewWindowRequestedEventHandler, ICoreWebView2NewWindowRequestedEventHandler,
               E::NewWindowRequested);
// If the function leaves the request undecided, the engine falls back to its own default, which
// can be a prompt to the user.
VUV_EVENT_SINK(TCoreWebView2PermissionRequestedEventHandler, ICoreWebView2PermissionRequestedEventHandler,
               E::PermissionRequested);
VUV_EVENT_SINK(TCoreWebView2ProcessFailedEventHandler, ICoreWebView2ProcessFailedEventHandler, E::ProcessFailed);
VUV_EVENT_SINK(TCoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2ScriptDialogOpeningEventHandler,
               E::ScriptDialogOpening);
VUV_EVENT_SINK(TCoreWebView2SourceChangedEventHandler, ICoreWebView2SourceChangedEventHandler, E::SourceChanged);
// The engine raises this only for addresses that match a filter added to the view, so subscribing
// alone brings no calls.
VUV_EVENT_SINK(TCoreWebView2WebResourceRequestedEventHandler, ICoreWebView2WebResourceRequestedEventHandler,
               E::WebResourceRequested);
// Raised when a page's script calls window.close; the engine closes nothing itself and leaves that
// to the host.
VUV_EVENT_SINK(TCoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2WindowCloseRequestedEventHandler,
               E::WindowCloseRequested);
VUV_EVENT_SINK(TCoreWebView2ZoomFactorChangedEventHandler, ICoreWebView2ZoomFactorChangedEventHandler,
               E::ZoomFactorChanged);
VUV_EVENT_SINK(TCoreWebView2DOMContentLoadedEventHandler, ICoreWebView2DOMContentLoadedEventHandler,
               E::DOMContentLoaded);
VUV_EVENT_SINK(TCoreWebView2WebMessageReceivedEventHandler, ICoreWebView2WebMessageReceivedEventHandler,
               E::WebMessageReceived);
// A free function rather than a member of the events class. The later changes of a download use
// their own sink template, because they must also carry which change is reported.
VUV_EVENT_SINK(TCoreWebView2DownloadStartingEventHandler, ICoreWebView2DownloadStartingEventHandler,
               DownloadStartingAlgorithm);
VUV_EVENT_SINK(TCoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2ContextMenuRequestedEventHandler,
               ContextMenuRequested);
#undef VUV_EVENT_SINK
