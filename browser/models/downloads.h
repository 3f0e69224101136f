#pragma once
// The control's downloads: TVuvWebBrowserDownload, one download the engine
// announced, and TVuvWebBrowserDownloads, the collection that owns them. The
// back end adds an item when a download starts and copies the engine's
// progress into it; the host reads, annotates and removes items.

#include <cstdint>
#include <utility>

#include "browser/models/download_state.h"
#include "browser/models/user_data_slots.h"
#include "runtime/com/unknown.h"
#include "vcl/classes/collection.h"
#include "vcl/pack/vuv_owned_collection.h"
#include "vcl/system/datetime.h"

class TVuvWebBrowserDownload;

// What an item's Cancel, Pause and Resume ask of the control that owns its
// collection. TVuvCustomWebBrowser implements it with its CancelDownload,
// PauseDownload and ResumeDownload; the models see only this much of the
// control.
class TVuvWebBrowserDownloadOwner {
 public:
  virtual void CancelDownload(TVuvWebBrowserDownload* ADownload) = 0;
  virtual void PauseDownload(TVuvWebBrowserDownload* ADownload) = 0;
  virtual void ResumeDownload(TVuvWebBrowserDownload* ADownload) = 0;

 protected:
  ~TVuvWebBrowserDownloadOwner() = default;
};

class TVuvWebBrowserDownload : public TCollectionItem, public TVuvUserDataSlots {
  VUV_CLASS(TVuvWebBrowserDownload, TCollectionItem)

 public:
  // Joins Collection; in a TVuvWebBrowserDownloads the item takes that
  // collection's control as its owner.
  explicit TVuvWebBrowserDownload(TCollection* Collection);

  // Each does nothing without an owner control; otherwise the control passes
  // the request to the back end, which refuses completed downloads.
  void Cancel();
  void Pause();
  void Resume();

  // Read-only for the host; the back end writes them from the engine's reports.
  const String& GetURI() const { return FURI; }
  void SetURI(const String& AValue) { FURI = AValue; }
  TVuvWebBrowserDownloadState GetState() const { return FState; }
  void SetState(TVuvWebBrowserDownloadState AValue) { FState = AValue; }
  TVuvWebBrowserDownloadInterruptReason GetInterruptReason() const { return FInterruptReason; }
  void SetInterruptReason(TVuvWebBrowserDownloadInterruptReason AValue) { FInterruptReason = AValue; }
  std::int64_t GetBytesReceived() const { return FBytesReceived; }
  void SetBytesReceived(std::int64_t AValue) { FBytesReceived = AValue; }
  std::int64_t GetTotalBytes() const { return FTotalBytes; }
  void SetTotalBytes(std::int64_t AValue) { FTotalBytes = AValue; }
  const String& GetMimeType() const { return FMimeType; }
  void SetMimeType(const String& AValue) { FMimeType = AValue; }
  bool GetCanResume() const { return FCanResume; }
  void SetCanResume(bool AValue) { FCanResume = AValue; }

  // Writing changes only the item: the engine learns a new path only from an
  // OnDownloadStarted handler, and its next report puts its own path back.
  const String& GetResultFilePath() const { return FResultFilePath; }
  void SetResultFilePath(const String& AValue) { FResultFilePath = AValue; }
  // UTC.
  TDateTime GetEstimatedEndTime() const { return FEstimatedEndTime; }
  void SetEstimatedEndTime(TDateTime AValue) { FEstimatedEndTime = AValue; }

  // The engine's download operation; the item holds one reference.
  const ComPtr<IUnknown>& GetInternalOperationInterface() const { return FInternalOperationInterface; }
  void SetInternalOperationInterface(ComPtr<IUnknown> AValue) { FInternalOperationInterface = std::move(AValue); }


 private:
  TVuvWebBrowserDownloadOwner* FOwner = nullptr;
  TVuvWebBrowserDownloadInterruptReason FInterruptReason = dirNone;
  bool FCanResume = false;
  TVuvWebBrowserDownloadState FState = dsInProgress;
  std::int64_t FBytesReceived = 0;
  String FMimeType;
  String FURI;
  std::int64_t FTotalBytes = 0;
  String FResultFilePath;
  TDateTime FEstimatedEndTime = 0;
  ComPtr<IUnknown> FInternalOperationInterface;
};

class TVuvWebBrowserDownloads : public TCollectionOf<TVuvWebBrowserDownload, TVuvOwnedCollection> {
  VUV_CLASS(TVuvWebBrowserDownloads, TVuvOwnedCollection)

 public:
  // AOwner is the control; when it is a TVuvWebBrowserDownloadOwner, the items
  // send their Cancel, Pause and Resume to it.
  explicit TVuvWebBrowserDownloads(TPersistent* AOwner);

  TVuvWebBrowserDownloadOwner* GetOwnerControl() const { return FOwner; }

  // Exact, case-sensitive match, searched from the last item: the latest
  // download of an address wins. Null when none matches.
  TVuvWebBrowserDownload* GetDownloadByURI(const String& AURI) const;
  TVuvWebBrowserDownload* GetDownloadByResultFile(const String& AResultFilePath) const;
  // Frees every item in AState; the others keep their order. Their downloads
  // go on in the engine.
  void RemoveDownloadsByState(TVuvWebBrowserDownloadState AState);
  // Removes the completed items only.
  void ClearFinishedDownloads();

 private:
  TVuvWebBrowserDownloadOwner* FOwner;
};
