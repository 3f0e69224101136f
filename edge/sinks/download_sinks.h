#pragma once
// The engine callbacks of downloads: the view's DownloadStarting, and one
// callback per change of each download operation. A change callback finds
// its item by the operation that reports, so two downloads of one address
// each update their own item.

#include "edge/sinks/sink.h"
#include "edge/win_web_browser.h"
#include "runtime/text/ustring.h"

HRESULT DownloadStartingAlgorithm(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2* sender,
                                  ICoreWebView2DownloadStartingEventArgs* args);

template <TVuvWinWebBrowser::TDownloadChange Change, class Interface>
class TCoreWebView2DownloadChangedSink final : public TCoreWebView2Sink<Interface> {
 public:
  explicit TCoreWebView2DownloadChangedSink(TVuvWinWebBrowserLink ALink)
      : TCoreWebView2Sink<Interface>(std::move(ALink)) {}

  HRESULT Invoke(ICoreWebView2DownloadOperation* sender, IUnknown*) override {
    const ComPtr<ICoreWebView2DownloadOperation> keepSender(sender);
    return GuardedInvoke("a download's change", [&] {
      TVuvWinWebBrowser* webBrowser = this->FWebBrowser();
      return webBrowser ? webBrowser->HandleDownloadChanged(sender, Change) : S_FALSE;
    });
  }
};

using TCoreWebView2StateChangedEventHandler =
    TCoreWebView2DownloadChangedSink<TVuvWinWebBrowser::TDownloadChange::State, ICoreWebView2StateChangedEventHandler>;
using TCoreWebView2EstimatedEndTimeChangedEventHandler =
    TCoreWebView2DownloadChangedSink<TVuvWinWebBrowser::TDownloadChange::EstimatedEndTime,
                                     ICoreWebView2EstimatedEndTimeChangedEventHandler>;
using TCoreWebView2BytesReceivedChangedEventHandler =
    TCoreWebView2DownloadChangedSink<TVuvWinWebBrowser::TDownloadChange::BytesReceived,
                                     ICoreWebView2BytesReceivedChangedEventHandler>;
