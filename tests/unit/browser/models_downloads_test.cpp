/*
 * Checks the display texts for download states and interrupt reasons, and then the collection that
 * owns the download items. An item's pause, resume and cancel calls travel through its collection
 * to the collection's owner, where a fake control records them. The lookup and removal tests fill
 * a collection through one helper and read back which items remain. A reference-counting fake
 * shows when a freed item gives up the engine operation it holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "browser/models/download_texts.h"
#include "browser/models/downloads.h"

namespace {

TEST(ModelsDownloadTexts, StatesAndInterruptReasonsReadAsEnglishText) {
  const std::pair<TVuvWebBrowserDownloadState, const char16_t*> states[] = {
      {dsInProgress, u"In Progress"},
      {dsInterrupted, u"Interrupted"},
      {dsCompleted, u"Completed"},
      {dsCancelled, u"Cancelled"},
  };
  // The number streamed after each check names the failing row, since the texts alone would not
  // show which enumerator was asked for.
  for (const auto& [state, text] : states) EXPECT_EQ(DownloadStateText(state), text) << static_cast<int>(state);

  const std::pair<TVuvWebBrowserDownloadInterruptReason, const char16_t*> reasons[] = {
      {dirNone, u"None"},
      {dirFileNameTooLong, u"File Name Too Long"},
      {dirFileHasMismatch, u"File Has Mismatch"},
      {dirNetworkFailed, u"Network Failed"},
      {dirServerContentLengthMismatch, u"Server Content Length Mismatch"},
      {dirServerCrossOriginRedirect, u"Server Cross Origin Redirect"},
      {dirUserCanceled, u"User Canceled"},
      {dirDownloadProcessCrashed, u"Download Process Crashed"},
  };
  for (const auto& [reason, text] : reasons) {
    EXPECT_EQ(DownloadInterruptReasonText(reason), text) << static_cast<int>(reason);
  }
}

TEST(ModelsDownloadTexts, EveryReasonHasItsOwnText) {
  std::vector<String> seen;
  // The walk needs dirDownloadProcessCrashed to stay the last enumerator and the values to run
  // without gaps from 0. A reason added after it would not be visited.
  for (int i = 0; i <= static_cast<int>(dirDownloadProcessCrashed); ++i) {
    const String text = DownloadInterruptReasonText(static_cast<TVuvWebBrowserDownloadInterruptReason>(i));
    EXPECT_FALSE(text.empty()) << i;
    // The count is taken before the text is stored, so 0 means no earlier reason reads the same.
    // Storing first would make each text find itself and give 1.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << i;
    seen.push_back(text);
  }
}

// Engine numbers pass through unchecked, so values a newer engine adds arrive too.
TEST(ModelsDownloadTexts, ValuesOutsideTheEnumerationsGiveEmptyText) {
  // The four states occupy 0 to 3, so -1 and 4 are the nearest values on either side, and 1000
  // lies far outside.
  for (int ordinal : {-1, 4, 1000}) {
    EXPECT_EQ(DownloadStateText(static_cast<TVuvWebBrowserDownloadState>(ordinal)), u"") << ordinal;
  }
  // The last reason is 29, which makes 30 the first value past the end.
  for (int ordinal : {-1, 30, 255}) {
    EXPECT_EQ(DownloadInterruptReasonText(static_cast<TVuvWebBrowserDownloadInterruptReason>(ordinal)), u"")
        << ordinal;
  }
}

// Stands for the control: a persistent that serves the items' requests.
class TFakeControl : public TPersistent, public TVuvWebBrowserDownloadOwner {
 public:
  // Each request is logged with the item that sent it, so one comparison covers the kind of
  // request, its sender and the order.
  void CancelDownload(TVuvWebBrowserDownload* ADownload) override { calls.push_back({u"cancel", ADownload}); }
  void PauseDownload(TVuvWebBrowserDownload* ADownload) override { calls.push_back({u"pause", ADownload}); }
  void ResumeDownload(TVuvWebBrowserDownload* ADownload) override { calls.push_back({u"resume", ADownload}); }

  std::vector<std::pair<String, TVuvWebBrowserDownload*>> calls;
};

// Counts references, so a test sees that an item lets go of the engine's operation.
class TFakeOperation : public IUnknown {
 public:
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching 0 deletes nothing, so a fake can live on the stack and be read afterwards. The count
  // is unsigned: one release too many would wrap to a huge value and fail the comparison with 0.
  ULONG Release() override { return --refs; }

  ULONG refs = 0;
};

// The returned pointer is borrowed. The collection owns the item, so the pointer is good only
// until the item is removed or the collection ends.
TVuvWebBrowserDownload* AddDownload(TVuvWebBrowserDownloads& downloads, const String& uri, const String& file,
                                    TVuvWebBrowserDownloadState state = dsInProgress) {
  TVuvWebBrowserDownload* item = downloads.Add();
  item->SetURI(uri);
  item->SetResultFilePath(file);
  item->SetState(state);
  return item;
}

TEST(ModelsDownloads, ItemsSendCancelPauseAndResumeToTheControl) {
  TFakeControl control;
  TVuvWebBrowserDownloads downloads(&control);
  EXPECT_EQ(downloads.Owner(), &control);
  TVuvWebBrowserDownload* first = downloads.Add();
  // Inserting at 0 puts the second item ahead of the first, so a request credited by position
  // instead of by item would show up in the log.
  TVuvWebBrowserDownload* second = downloads.Insert(0);
  first->Pause();
  second->Resume();
  first->Cancel();
  const std::vector<std::pair<String, TVuvWebBrowserDownload*>> expected = {
      {u"pause", first}, {u"resume", second}, {u"cancel", first}};
  EXPECT_EQ(control.calls, expected);
}

TEST(ModelsDownloads, ItemsWithoutAControlIgnoreCancelPauseAndResume) {
  // A persistent that does not implement TVuvWebBrowserDownloadOwner, so it can own the collection
  // but cannot serve its items.
  TPersistent notAControl;
  TVuvWebBrowserDownloads ownedByOther(&notAControl);
  TVuvWebBrowserDownloads ownerless(nullptr);
  TCollectionOf<TVuvWebBrowserDownload> plainCollection;
  // Three ways to have nobody to ask: an owner of the wrong type, no owner, and a plain collection
  // that is not a TVuvWebBrowserDownloads.
  for (TVuvWebBrowserDownload* item : {ownedByOther.Add(), ownerless.Add(), plainCollection.Add()}) {
    item->SetState(dsInterrupted);
    item->Pause();
    item->Resume();
    item->Cancel();
    EXPECT_EQ(item->GetState(), dsInterrupted);
  }
  EXPECT_EQ(ownedByOther.GetOwnerControl(), nullptr);
  EXPECT_EQ(ownerless.GetOwnerControl(), nullptr);
}

TEST(ModelsDownloads, LookupsTakeTheLatestExactMatch) {
  TVuvWebBrowserDownloads downloads(nullptr);
  auto* older = AddDownload(downloads, u"http://h/a.zip", u"/tmp/a.zip");
  auto* other = AddDownload(downloads, u"http://h/b.zip", u"/tmp/b.zip");
  // Shares its URI with the first item but not its file path, so a URI lookup has two candidates
  // while a file lookup has one.
  auto* newer = AddDownload(downloads, u"http://h/a.zip", u"/tmp/a (1).zip");

  EXPECT_EQ(downloads.GetDownloadByURI(u"http://h/a.zip"), newer);
  EXPECT_EQ(downloads.GetDownloadByURI(u"http://h/b.zip"), other);
  EXPECT_EQ(downloads.GetDownloadByURI(u"HTTP://h/a.zip"), nullptr);  // case counts
  EXPECT_EQ(downloads.GetDownloadByURI(u"http://h/a.zi"), nullptr);
  EXPECT_EQ(downloads.GetDownloadByURI(u""), nullptr);
  EXPECT_EQ(downloads.GetDownloadByResultFile(u"/tmp/a.zip"), older);
  EXPECT_EQ(downloads.GetDownloadByResultFile(u"/TMP/a.zip"), nullptr);

  // Once the newer one is gone, the older answers again.
  delete newer;
  // Deleting the item directly must also take it out of its collection, or this search would run
  // into a freed object.
  EXPECT_EQ(downloads.GetDownloadByURI(u"http://h/a.zip"), older);
  EXPECT_EQ(TVuvWebBrowserDownloads(nullptr).GetDownloadByURI(u"x"), nullptr);
}

TEST(ModelsDownloads, RemovingByStateKeepsTheOthersInOrder) {
  TVuvWebBrowserDownloads downloads(nullptr);
  // Neighbouring matches too: a walk that skips the item after a removal would leave one.
  AddDownload(downloads, u"1", u"", dsCompleted);
  AddDownload(downloads, u"2", u"", dsCompleted);
  AddDownload(downloads, u"3", u"", dsInProgress);
  AddDownload(downloads, u"4", u"", dsCancelled);
  AddDownload(downloads, u"5", u"", dsCompleted);
  AddDownload(downloads, u"6", u"", dsInterrupted);
  AddDownload(downloads, u"7", u"", dsCompleted);

  // Reads the collection anew on each call, so the same lambda serves after every removal.
  auto uris = [&] {
    std::vector<String> out;
    for (int i = 0; i < downloads.Count(); ++i) out.push_back(downloads.Items(i)->GetURI());
    return out;
  };
  // Items 1, 2, 5 and 7 are completed and go. The cancelled and interrupted ones stay, so finished
  // here means completed and nothing else.
  downloads.ClearFinishedDownloads();
  EXPECT_EQ(uris(), (std::vector<String>{u"3", u"4", u"6"}));
  downloads.RemoveDownloadsByState(dsCancelled);
  EXPECT_EQ(uris(), (std::vector<String>{u"3", u"6"}));
  downloads.RemoveDownloadsByState(dsCompleted);  // nothing left in it
  EXPECT_EQ(uris(), (std::vector<String>{u"3", u"6"}));
}

TEST(ModelsDownloads, AnItemReleasesTheEngineOperationWhenFreed) {
  // Declared outside the inner block so that the counters outlive the collection and can still be
  // read after it is freed.
  TFakeOperation removed;
  TFakeOperation cleared;
  TFakeOperation kept;
  {
    TVuvWebBrowserDownloads downloads(nullptr);
    AddDownload(downloads, u"a", u"", dsCompleted)->SetInternalOperationInterface(&removed);
    AddDownload(downloads, u"b", u"")->SetInternalOperationInterface(&cleared);
    AddDownload(downloads, u"c", u"")->SetInternalOperationInterface(&kept);
    EXPECT_EQ(removed.refs, 1u);

    downloads.ClearFinishedDownloads();
    EXPECT_EQ(removed.refs, 0u);
    // The completed item has left, so index 0 is now the item with URI b.
    downloads.Delete(0);
    EXPECT_EQ(cleared.refs, 0u);
    EXPECT_EQ(kept.refs, 1u);
  }
  // Freeing the collection frees the last item, which releases exactly once.
  EXPECT_EQ(kept.refs, 0u);
}

TEST(ModelsDownloads, ANewItemStartsInProgressWithNothingReceived) {
  TVuvWebBrowserDownloads downloads(nullptr);
  // These are the values an item shows before anything has been set on it.
  const TVuvWebBrowserDownload* item = downloads.Add();
  EXPECT_EQ(item->GetState(), dsInProgress);
  EXPECT_EQ(item->GetInterruptReason(), dirNone);
  EXPECT_EQ(item->GetBytesReceived(), 0);
  EXPECT_EQ(item->GetTotalBytes(), 0);
  EXPECT_FALSE(item->GetCanResume());
  EXPECT_EQ(item->GetEstimatedEndTime(), 0.0);
  EXPECT_FALSE(item->GetInternalOperationInterface());
  EXPECT_EQ(item->GetDataObject(), nullptr);
}

}  // namespace
