/*
 * Keeps the list of downloads and passes commands on a single download to the control. The
 * collection looks for the download-owner interface on its owner, and each item copies that
 * pointer when it is created in the collection. Cancel, Pause and Resume then forward the item
 * itself to that owner.
 */
#include "browser/models/downloads.h"

VUV_REGISTER_CLASS(TVuvWebBrowserDownload) {}

VUV_REGISTER_CLASS(TVuvWebBrowserDownloads) {}

// ---- TVuvWebBrowserDownload ----

TVuvWebBrowserDownload::TVuvWebBrowserDownload(TCollection* Collection) : TCollectionItem(Collection) {
  // In any other collection FOwner is not set here; the commands do nothing while it is null.
  if (auto* downloads = dynamic_cast<TVuvWebBrowserDownloads*>(Collection)) FOwner = downloads->GetOwnerControl();
}

void TVuvWebBrowserDownload::Cancel() {
  if (FOwner) FOwner->CancelDownload(this);
}

void TVuvWebBrowserDownload::Pause() {
  if (FOwner) FOwner->PauseDownload(this);
}

void TVuvWebBrowserDownload::Resume() {
  if (FOwner) FOwner->ResumeDownload(this);
}

// ---- TVuvWebBrowserDownloads ----

TVuvWebBrowserDownloads::TVuvWebBrowserDownloads(TPersistent* AOwner)
    : TCollectionOf(AOwner), FOwner(dynamic_cast<TVuvWebBrowserDownloadOwner*>(AOwner)) {}

// Searches from the end, so of several downloads with the same address the one with the highest
// index is returned.
TVuvWebBrowserDownload* TVuvWebBrowserDownloads::GetDownloadByURI(const String& AURI) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TVuvWebBrowserDownload* download = Items(i);
    if (download && download->GetURI() == AURI) return download;
  }
  return nullptr;
}

TVuvWebBrowserDownload* TVuvWebBrowserDownloads::GetDownloadByResultFile(const String& AResultFilePath) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TVuvWebBrowserDownload* download = Items(i);
    if (download && download->GetResultFilePath() == AResultFilePath) return download;
  }
  return nullptr;
}

void TVuvWebBrowserDownloads::RemoveDownloadsByState(TVuvWebBrowserDownloadState AState) {
  int i = 0;
  while (i < Count()) {
    TVuvWebBrowserDownload* download = Items(i);
    if (download && download->GetState() == AState) {
      // The next item moves into slot i, so i stays put; advancing would skip it.
      Delete(i);
    } else {
      ++i;
    }
  }
}

// Interrupted and cancelled downloads stay in the list.
void TVuvWebBrowserDownloads::ClearFinishedDownloads() { RemoveDownloadsByState(dsCompleted); }
