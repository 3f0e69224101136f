// Downloads: the control's items follow the engine's download operations.
// An item is found by its operation, never by its address, so two downloads
// of one address each update their own item; the change notifications of a
// download end when the host removed its item, and at teardown.

#include "browser/control/custom_web_browser.h"
#include "browser/models/downloads.h"
#include "edge/engine_values.h"
#include "edge/sinks/download_sinks.h"
#include "edge/win_web_browser.h"
#include "runtime/text/ustring.h"
#include "vcl/system/datetime.h"

namespace {

// Mirrors the engine's download operations into the items of the control's download list.
// DownloadStartingAlgorithm hands a new download to HandleDownloadStarting, which adds and fills
// an item, asks the host what to do and then subscribes to three change events. Later reports are
// handled by HandleDownloadChanged, which refreshes the item through UpdateDownload before it
// raises the matching event. Host code can remove items inside these events, so an item is looked
// up again with FindDownload before it is used afterwards. FDownloadSubscriptions keeps each
// operation with its tokens until UnsubscribeDownload takes them out.
ComPtr<ICoreWebView2DownloadOperation> OperationOf(const TVuvWebBrowserDownload* ADownload) {
  if (!ADownload || !ADownload->GetInternalOperationInterface()) return {};
  return ADownload->GetInternalOperationInterface().As<ICoreWebView2DownloadOperation>();
}

}  // namespace

HRESULT DownloadStartingAlgorithm(TVuvWinWebBrowser* AWebBrowser, ICoreWebView2*,
                                  ICoreWebView2DownloadStartingEventArgs* args) {
  if (!args) return E_POINTER;
  // Without a browser the arguments are read but not written, so the download goes on with the
  // engine's own choices.
  if (!AWebBrowser) {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    return args->get_DownloadOperation(operation.ReleaseAndGetAddressOf());
  }
  return AWebBrowser->HandleDownloadStarting(args);
}

// Each setter runs only when its own read succeeded: a failed read leaves that property at its
// last value and does not stop the others. The result is S_OK in every case, null arguments
// included.
HRESULT TVuvWinWebBrowser::UpdateDownload(TVuvWebBrowserDownload* ADownload,
                                          ICoreWebView2DownloadOperation* AOperation) {
  if (!ADownload || !AOperation) return S_OK;
  String text;
  if (ReadText(AOperation, &ICoreWebView2DownloadOperation::get_Uri, text)) ADownload->SetURI(text);
  if (ReadText(AOperation, &ICoreWebView2DownloadOperation::get_MimeType, text)) ADownload->SetMimeType(text);
  if (ReadText(AOperation, &ICoreWebView2DownloadOperation::get_ResultFilePath, text)) {
    ADownload->SetResultFilePath(text);
  }
  COREWEBVIEW2_DOWNLOAD_STATE state{};
  if (SUCCEEDED(AOperation->get_State(&state))) {
    ADownload->SetState(ByNumber<TVuvWebBrowserDownloadState>(state));
  }
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason{};
  if (SUCCEEDED(AOperation->get_InterruptReason(&reason))) {
    ADownload->SetInterruptReason(ByNumber<TVuvWebBrowserDownloadInterruptReason>(reason));
  }
  std::int64_t bytes = 0;
  if (SUCCEEDED(AOperation->get_TotalBytesToReceive(&bytes))) ADownload->SetTotalBytes(bytes);
  BOOL canResume = FALSE;
  if (SUCCEEDED(AOperation->get_CanResume(&canResume))) ADownload->SetCanResume(canResume != FALSE);
  if (SUCCEEDED(AOperation->get_BytesReceived(&bytes))) ADownload->SetBytesReceived(bytes);
  // An end time that is empty or not ISO 8601 (not known yet) leaves the last one.
  TDateTime endTime = 0;
  if (ReadText(AOperation, &ICoreWebView2DownloadOperation::get_EstimatedEndTime, text) &&
      TryISO8601ToDate(text, endTime, true)) {
    ADownload->SetEstimatedEndTime(endTime);
  }
  return S_OK;
}

// Compares interface pointers, which works because HandleDownloadStarting stores in the item the
// very pointer it got from the engine. Null means that the control, its list or the item is gone;
// callers take it as an item removed by the host.
TVuvWebBrowserDownload* TVuvWinWebBrowser::FindDownload(ICoreWebView2DownloadOperation* AOperation) const {
  TVuvWebBrowserDownloads* downloads = FWebControl ? FWebControl->GetDownloads() : nullptr;
  if (!downloads || !AOperation) return nullptr;
  for (int i = downloads->Count() - 1; i >= 0; --i) {
    TVuvWebBrowserDownload* item = downloads->Items(i);
    if (item && item->GetInternalOperationInterface().Get() == static_cast<IUnknown*>(AOperation)) return item;
  }
  return nullptr;
}

HRESULT TVuvWinWebBrowser::HandleDownloadStarting(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  const HRESULT result = args->get_DownloadOperation(operation.ReleaseAndGetAddressOf());
  TVuvWebBrowserDownloads* downloads = FWebControl ? FWebControl->GetDownloads() : nullptr;
  if (FAILED(result) || !operation || !downloads) return result;

  TVuvWebBrowserDownload* item = downloads->Add();
  // Filled before the event so that the host sees address, type and proposed path. The pointer is
  // stored right after, because FindDownload below depends on it.
  UpdateDownload(item, operation.Get());
  item->SetInternalOperationInterface(ComPtr<IUnknown>(operation.Get()));
  // Kept to notice a path chosen by the host: if C:\a.pdf was proposed and the handler sets
  // D:\b.pdf, the two differ and the new path goes to the engine. An unchanged path is not written
  // back.
  const String proposed = item->GetResultFilePath();
  bool silent = false, pause = false, resume = false, cancel = false;
  Delegate()->DoDownloadStarted(item, silent, pause, resume, cancel);
  // The handler may have removed the item again.
  item = FindDownload(operation.Get());
  if (item && item->GetResultFilePath() != proposed) args->put_ResultFilePath(item->GetResultFilePath().c_str());
  args->put_Handled(silent ? TRUE : FALSE);
  // Cancel wins over resume, and resume over pause. A cancelled download returns before the
  // subscriptions are made, so CancelDownloadFromEvent has to raise the state event itself.
  if (cancel) {
    if (item) {
      CancelDownloadFromEvent(item);
    } else {
      operation->Cancel();
    }
    return result;
  }
  if (resume) {
    operation->Resume();
  } else if (pause) {
    operation->Pause();
  }
  // With its item removed but no cancel asked for, the download keeps running without
  // subscriptions, as there is nothing left to update.
  if (!item) return result;

  // Removing a handler later takes both the operation and the handler's token, so they are stored
  // together.
  TDownloadSubscription subscription;
  subscription.Operation = operation;
  operation->add_StateChanged(ComPtr<ICoreWebView2StateChangedEventHandler>(
                                  new TCoreWebView2StateChangedEventHandler(FLink)).Get(),
                              &subscription.StateChanged);
  operation->add_EstimatedEndTimeChanged(ComPtr<ICoreWebView2EstimatedEndTimeChangedEventHandler>(
                                             new TCoreWebView2EstimatedEndTimeChangedEventHandler(FLink)).Get(),
                                         &subscription.EstimatedEndTimeChanged);
  operation->add_BytesReceivedChanged(ComPtr<ICoreWebView2BytesReceivedChangedEventHandler>(
                                          new TCoreWebView2BytesReceivedChangedEventHandler(FLink)).Get(),
                                      &subscription.BytesReceivedChanged);
  FDownloadSubscriptions.push_back(std::move(subscription));
  return result;
}

HRESULT TVuvWinWebBrowser::HandleDownloadChanged(ICoreWebView2DownloadOperation* AOperation,
                                                 TDownloadChange AChange) {
  if (!FWebControl || !AOperation) return S_FALSE;
  TVuvWebBrowserDownload* item = FindDownload(AOperation);
  if (!item) {
    // The host removed the item: its download's notifications end here.
    UnsubscribeDownload(AOperation);
    return S_FALSE;
  }
  // The whole item is refreshed whichever property changed, so the events below carry current
  // values rather than those of the previous report.
  const HRESULT result = UpdateDownload(item, AOperation);
  bool pause = false, resume = false, cancel = false;
  switch (AChange) {
    case TDownloadChange::State:
      Delegate()->DoDownloadStateChanged(item, item->GetState(), pause, resume, cancel);
      break;
    case TDownloadChange::BytesReceived:
      Delegate()->DoDownloadBytesReceivedChanged(item, item->GetBytesReceived(), pause, resume, cancel);
      break;
    case TDownloadChange::EstimatedEndTime:
      Delegate()->DoDownloadEstimatedEndTimeChanged(item, item->GetEstimatedEndTime(), pause, resume, cancel);
      break;
  }
  // The event may have removed the item, so the pointer from before it is not reused. Resume and
  // pause work on the operation alone and need no item.
  if (cancel) {
    item = FindDownload(AOperation);
    if (item) {
      CancelDownloadFromEvent(item);
    } else {
      AOperation->Cancel();
    }
  } else if (resume) {
    AOperation->Resume();
  } else if (pause) {
    AOperation->Pause();
  }
  return result;
}

void TVuvWinWebBrowser::CancelDownloadFromEvent(TVuvWebBrowserDownload* ADownload) {
  // An own reference keeps the operation alive even if the cancel leads to the removal of its
  // item.
  const ComPtr<ICoreWebView2DownloadOperation> operation = OperationOf(ADownload);
  // Anything but S_OK, S_FALSE included, counts as not cancelled, and then neither the state nor
  // the event follows.
  if (!operation || operation->Cancel() != S_OK) return;
  // The engine's own report of the cancel may have removed the item.
  TVuvWebBrowserDownload* item = FindDownload(operation.Get());
  if (!item) return;
  item->SetState(dsCancelled);
  if (!FWebControl) return;
  bool pause = false, resume = false, cancel = true;
  // The flags are there for the event's signature; what the handler writes into them is not acted
  // on.
  Delegate()->DoDownloadStateChanged(item, dsCancelled, pause, resume, cancel);
}

void TVuvWinWebBrowser::CancelDownload(TVuvWebBrowserDownload* ADownload) {
  if (!ADownload || ADownload->GetState() == dsCompleted) return;
  const ComPtr<ICoreWebView2DownloadOperation> operation = OperationOf(ADownload);
  if (!operation) return;
  operation->Cancel();
  // Looked up again because a handler that runs during Cancel may have removed the item, which
  // would leave ADownload dangling.
  if (TVuvWebBrowserDownload* item = FindDownload(operation.Get())) item->SetState(dsCancelled);
}

// A null item, a completed download or an item without an operation is ignored silently;
// ResumeDownload keeps the same rule.
void TVuvWinWebBrowser::PauseDownload(TVuvWebBrowserDownload* ADownload) {
  if (!ADownload || ADownload->GetState() == dsCompleted) return;
  if (const auto operation = OperationOf(ADownload)) operation->Pause();
}

void TVuvWinWebBrowser::ResumeDownload(TVuvWebBrowserDownload* ADownload) {
  if (!ADownload || ADownload->GetState() == dsCompleted) return;
  if (const auto operation = OperationOf(ADownload)) operation->Resume();
}

void TVuvWinWebBrowser::UnsubscribeDownload(ICoreWebView2DownloadOperation* AOperation) {
  for (auto it = FDownloadSubscriptions.begin(); it != FDownloadSubscriptions.end(); ++it) {
    if (it->Operation.Get() != AOperation) continue;
    // Taken out first: removing a sink may release what calls back here.
    TDownloadSubscription subscription = std::move(*it);
    // The erase invalidates the iterator, so the loop must end with this entry. The moved
    // subscription still holds the operation for the three removals.
    FDownloadSubscriptions.erase(it);
    subscription.Operation->remove_StateChanged(subscription.StateChanged);
    subscription.Operation->remove_EstimatedEndTimeChanged(subscription.EstimatedEndTimeChanged);
    subscription.Operation->remove_BytesReceivedChanged(subscription.BytesReceivedChanged);
    return;
  }
}

// Reads the last entry afresh on each pass instead of iterating, since a removal may change the
// vector. Each call takes out one entry, so the loop ends.
void TVuvWinWebBrowser::UnsubscribeDownloads() {
  while (!FDownloadSubscriptions.empty()) UnsubscribeDownload(FDownloadSubscriptions.back().Operation.Get());
}
