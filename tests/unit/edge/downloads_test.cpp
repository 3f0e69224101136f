// The back end's downloads against the fake engine: the item a download
// starts, what the host's flags send to the engine, notifications that find
// their item by its operation, and the subscriptions that end with an item.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/control/web_browser.h"
#include "browser/models/downloads.h"
#include "edge/sinks/download_sinks.h"
#include "edge/win_web_browser.h"
#include "runtime/com/task_memory.h"
#include "tests/support/fake_engine/downloads.h"
#include "tests/support/fake_engine/engine.h"

namespace {

using namespace fake_engine;

// The order of the fields matters: the case tables fill them by position, so {false, true} means
// pause and {false, false, false, true} means cancel.
struct Flags {
  bool silent = false, pause = false, resume = false, cancel = false;
};

// Drives the back end without a form, a window or an engine start. A test makes an operation,
// passes it through `Start` to get an item in the control's list, then changes the operation's
// fields and raises its notifications by hand.
class Downloads : public ::testing::Test {
 protected:
  // The count is compared with this starting value and not with zero, so allocations made before
  // the test do not disturb it.
  void SetUp() override { outstanding = runtime::CoTaskMemOutstanding(); }
  void TearDown() override {
    // The back end was given a bare pointer to the control, so its reference is dropped before the
    // owner frees the control.
    backEnd.Reset();
    owner->Free();
    EXPECT_EQ(runtime::CoTaskMemOutstanding(), outstanding) << "every text the engine handed out is given back";
  }

  ComPtr<DownloadOperation> NewOperation(const std::string& uri = "http://site/file.zip") {
    ComPtr<DownloadOperation> operation(new DownloadOperation(engine.state()));
    operation->uri = uri;
    return operation;
  }
  // Raises DownloadStarting for `operation`; the host answers with `flags`.
  HRESULT Start(const ComPtr<DownloadOperation>& operation, Flags flags = {}, const String& newPath = {}) {
    // Captures by value because the handler stays on the control after this function has returned
    // and its parameters are gone. Each call replaces the handler of the one before.
    control->OnDownloadStarted = [=](TObject*, TVuvWebBrowserDownload* ADownload, bool& ASilent, bool& APause,
                                     bool& AResume, bool& ACancel) {
      ASilent = flags.silent;
      APause = flags.pause;
      AResume = flags.resume;
      ACancel = flags.cancel;
      // The path is set only when a test gives one, so the absence of put_ResultFilePath can be
      // checked for the other cases.
      if (!newPath.empty()) ADownload->SetResultFilePath(newPath);
    };
    ComPtr<DownloadStartingArgs> args(new DownloadStartingArgs(engine.state()));
    args->operation = operation;
    // Kept so that a test can read what was written to the arguments after the call.
    lastArgs = args;
    return DownloadStartingAlgorithm(backEnd.Get(), nullptr, args.Get());
  }
  TVuvWebBrowserDownload* Item(int index) { return control->GetDownloads()->Items(index); }
  std::vector<std::string> Names(std::string_view part) const {
    std::vector<std::string> names;
    for (const Call& call : engine.Calls()) {
      // Matches anywhere in the name and drops the interface: with "DownloadOperation::", the call
      // "ICoreWebView2DownloadOperation::Cancel" becomes "Cancel".
      if (call.name.find(part) != std::string::npos) names.push_back(call.name.substr(call.name.find("::") + 2));
    }
    return names;
  }
  // The operation's Cancel, Pause and Resume calls, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const std::string& name : Names("DownloadOperation::")) {
      if (name == "Cancel" || name == "Pause" || name == "Resume") sent.push_back(name);
    }
    return sent;
  }
  // The states OnDownloadStateChanged reported, in order.
  void RecordStates() {
    // Takes `this`, so `answer` is read at each notification and a test may change it after the
    // handler is set.
    control->OnDownloadStateChanged = [this](TObject*, TVuvWebBrowserDownload* ADownload,
                                             TVuvWebBrowserDownloadState AState, bool& APause, bool& AResume,
                                             bool& ACancel) {
      states.push_back(AState);
      // Grows in step with `states`: the same index in both belongs to one notification.
      items.push_back(ADownload);
      APause = answer.pause;
      AResume = answer.resume;
      // Once the cancel itself is told, the flag is left as it came, so the handler does not ask
      // for another cancel of a cancelled download.
      if (AState != dsCancelled) ACancel = answer.cancel;
    };
  }

  long outstanding = 0;
  Engine engine;
  // Owns the control and frees it in TearDown; `control` is never freed on its own. The back end
  // is declared after both because its initialiser uses the control.
  TComponent* owner = new TComponent(nullptr);
  TVuvWebBrowser* control = new TVuvWebBrowser(owner);
  ComPtr<TVuvWinWebBrowser> backEnd{new TVuvWinWebBrowser(control)};
  ComPtr<DownloadStartingArgs> lastArgs;
  std::vector<TVuvWebBrowserDownloadState> states;
  std::vector<TVuvWebBrowserDownload*> items;
  Flags answer;
};

TEST_F(Downloads, AStartedDownloadIsAnItemWithTheEnginesValues) {
  auto operation = NewOperation();
  // The state, reason and resume flag differ from a fresh download's, so the checks show that they
  // are read at the start and not assumed. The type, path, total and end time are the fake's own
  // defaults.
  operation->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  operation->interruptReason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH;
  operation->canResume = TRUE;
  operation->bytesReceived = 250;
  ASSERT_EQ(Start(operation), S_OK);
  ASSERT_EQ(control->GetDownloads()->Count(), 1);
  TVuvWebBrowserDownload* item = Item(0);
  EXPECT_EQ(item->GetURI(), u"http://site/file.zip");
  EXPECT_EQ(item->GetMimeType(), u"application/zip");
  EXPECT_EQ(item->GetResultFilePath(), u"/home/user/Downloads/file.zip");
  EXPECT_EQ(item->GetState(), dsInterrupted);
  EXPECT_EQ(item->GetInterruptReason(), dirFileHasMismatch);
  EXPECT_EQ(item->GetTotalBytes(), 1000);
  EXPECT_TRUE(item->GetCanResume());
  EXPECT_EQ(item->GetBytesReceived(), 250);
  // The first 19 characters are the date and time down to the second; whatever follows them is not
  // compared.
  EXPECT_EQ(DateToISO8601(item->GetEstimatedEndTime(), true).substr(0, 19), u"2027-01-04T10:20:30");
  // This pointer is what ties the item to its download; later notifications are matched by the
  // operation.
  EXPECT_EQ(item->GetInternalOperationInterface().Get(), static_cast<IUnknown*>(operation.Get()));
  EXPECT_EQ(control->GetDownloadInterruptReasonText(item->GetInterruptReason()), u"File Has Mismatch");
}

TEST_F(Downloads, TheHostsAnswersAtTheStartGoToTheEngine) {
  struct Case {
    const char* name;
    Flags flags;
    const char16_t* newPath;
    std::vector<std::string> args;       // calls on the starting arguments, after the read
    std::vector<std::string> operation;  // Cancel, Pause, Resume and registrations on the operation
    TVuvWebBrowserDownloadState state;
  };
  const std::vector<std::string> subscribed = {"add_StateChanged", "add_EstimatedEndTimeChanged",
                                               "add_BytesReceivedChanged"};
  // Puts the host's answer ahead of the registrations: Pause or Resume is sent before the back end
  // subscribes.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), subscribed.begin(), subscribed.end());
    return first;
  };
  // put_Handled is expected in each row, since "not silent" is written too, as false. Pause and
  // Resume do not move the item out of dsInProgress by themselves, while a cancel marks it at once
  // and skips the subscriptions.
  const Case cases[] = {
      {"nothing", {}, u"", {"put_Handled"}, subscribed, dsInProgress},
      {"silent", {true}, u"", {"put_Handled"}, subscribed, dsInProgress},
      {"new path", {}, u"/tmp/elsewhere.zip", {"put_ResultFilePath", "put_Handled"}, subscribed, dsInProgress},
      {"pause", {false, true}, u"", {"put_Handled"}, with({"Pause"}), dsInProgress},
      {"resume and pause: resume only", {false, true, true}, u"", {"put_Handled"}, with({"Resume"}), dsInProgress},
      {"cancel and pause: cancelled, nothing registered", {false, true, false, true}, u"", {"put_Handled"},
       {"Cancel"}, dsCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.ClearCalls();
    // Recording starts before the download does, because a cancel at the start is reported from
    // inside `Start`.
    RecordStates();
    states.clear();
    auto operation = NewOperation();
    Start(operation, c.flags, c.newPath);
    std::vector<std::string> argsCalls = Names("DownloadStartingEventArgs::put_");
    EXPECT_EQ(argsCalls, c.args);
    std::vector<std::string> operationCalls;
    for (const std::string& name : Names("DownloadOperation::")) {
      // `rfind` with position 0 tests just the beginning of the name. Reads are dropped, so the
      // expected lists name the calls that act on the operation.
      if (name.rfind("get_", 0) != 0) operationCalls.push_back(name);
    }
    EXPECT_EQ(operationCalls, c.operation);
    EXPECT_EQ(lastArgs->handled, c.flags.silent ? TRUE : FALSE);
    if (*c.newPath) {
      EXPECT_EQ(lastArgs->resultFilePath, runtime::ToUtf8(c.newPath));
    }
    // The control keeps the items of earlier cases, so this case's item is the last one.
    TVuvWebBrowserDownload* item = Item(control->GetDownloads()->Count() - 1);
    EXPECT_EQ(item->GetState(), c.state);
    // A cancel at the start is told once, as cancelled.
    EXPECT_EQ(states, c.flags.cancel ? std::vector<TVuvWebBrowserDownloadState>{dsCancelled}
                                     : std::vector<TVuvWebBrowserDownloadState>{});
  }
}

TEST_F(Downloads, NotificationsFindTheirItemByItsOperation) {
  // Two downloads of one address: each notification updates its own item.
  auto first = NewOperation("http://site/same.bin");
  // The same address on purpose: a search by address would find the first item for both
  // operations.
  auto second = NewOperation("http://site/same.bin");
  Start(first);
  Start(second);
  RecordStates();
  std::vector<std::pair<TVuvWebBrowserDownload*, std::int64_t>> bytes;
  control->OnDownloadBytesReceivedChanged = [&](TObject*, TVuvWebBrowserDownload* ADownload, std::int64_t ABytes,
                                                bool&, bool&, bool&) { bytes.emplace_back(ADownload, ABytes); };
  // The field is changed before the notification is raised, as the back end takes the new value
  // from the operation.
  first->bytesReceived = 10;
  first->RaiseBytesReceivedChanged();
  second->bytesReceived = 20;
  second->RaiseBytesReceivedChanged();
  first->state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
  first->RaiseStateChanged();
  using Seen = std::vector<std::pair<TVuvWebBrowserDownload*, std::int64_t>>;
  EXPECT_EQ(bytes, (Seen{{Item(0), 10}, {Item(1), 20}}));
  EXPECT_EQ(states, std::vector<TVuvWebBrowserDownloadState>{dsCompleted});
  EXPECT_EQ(items, std::vector<TVuvWebBrowserDownload*>{Item(0)});
  EXPECT_EQ(Item(0)->GetState(), dsCompleted);
  EXPECT_EQ(Item(1)->GetState(), dsInProgress);

  // The first item removed: its notifications reach nobody, not the other
  // item of its address, and end for good.
  control->GetDownloads()->ClearFinishedDownloads();
  ASSERT_EQ(control->GetDownloads()->Count(), 1);
  // Cleared after the removal, so the remove_ calls expected below stem from the notification
  // raised next: the first one that finds no item ends all three subscriptions of its operation.
  engine.ClearCalls();
  first->bytesReceived = 30;
  first->RaiseBytesReceivedChanged();
  EXPECT_EQ(bytes.size(), 2u);
  EXPECT_EQ(Item(0)->GetBytesReceived(), 20);
  EXPECT_EQ(Names("DownloadOperation::remove_"),
            (std::vector<std::string>{"remove_StateChanged", "remove_EstimatedEndTimeChanged",
                                      "remove_BytesReceivedChanged"}));
  EXPECT_TRUE(first->bytesReceivedChanged.Empty());
  EXPECT_FALSE(second->bytesReceivedChanged.Empty());
}

TEST_F(Downloads, FlagsOfAChangeNotificationAct) {
  struct Case {
    const char* name;
    Flags answer;
    HRESULT cancelResult;
    std::vector<std::string> sent;
    std::vector<TVuvWebBrowserDownloadState> states;  // as OnDownloadStateChanged told them
    TVuvWebBrowserDownloadState final;
  };
  // Cancel outranks resume, and resume outranks pause: with all three set, neither Resume nor
  // Pause is sent. A refused cancel leaves the item interrupted, and dsCancelled is not told.
  const Case cases[] = {
      {"nothing", {}, S_OK, {}, {dsInterrupted}, dsInterrupted},
      {"pause", {false, true}, S_OK, {"Pause"}, {dsInterrupted}, dsInterrupted},
      {"resume over pause", {false, true, true}, S_OK, {"Resume"}, {dsInterrupted}, dsInterrupted},
      // The engine reports its cancel first, nested (where the handler's
      // second cancel is refused), then the cancel is told.
      {"cancel", {false, true, true, true}, S_OK, {"Cancel", "Cancel"},
       {dsInterrupted, dsInterrupted, dsCancelled}, dsCancelled},
      {"cancel refused", {false, false, false, true}, E_FAIL, {"Cancel"}, {dsInterrupted}, dsInterrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto operation = NewOperation();
    operation->cancelResult = c.cancelResult;
    Start(operation);
    // Set after `Start`, so the recorded states begin with the notification raised below.
    RecordStates();
    states.clear();
    answer = c.answer;
    engine.ClearCalls();
    operation->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    operation->interruptReason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
    // Runs the whole exchange before it returns: the handler is told, its flags are sent, and a
    // successful cancel raises a nested change in between.
    operation->RaiseStateChanged();
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(Item(control->GetDownloads()->Count() - 1)->GetState(), c.final);
    answer = {};
  }
}

TEST_F(Downloads, TheControlsOperationsRefuseCompletedDownloads) {
  struct Case {
    const char* name;
    COREWEBVIEW2_DOWNLOAD_STATE state;
    HRESULT cancelResult;
    std::vector<std::string> sent;
    TVuvWebBrowserDownloadState afterCancel;
  };
  // The three requests go to the same item in turn. For a completed download none reaches the
  // engine and the state stays; a refused cancel still ends in dsCancelled, unlike a cancel asked
  // for through a notification's flag.
  const Case cases[] = {
      {"in progress", COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, S_OK, {"Pause", "Resume", "Cancel"}, dsCancelled},
      // Cancelled whatever the engine answered.
      {"engine refuses", COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, E_FAIL, {"Pause", "Resume", "Cancel"},
       dsCancelled},
      {"completed", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, S_OK, {}, dsCompleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto operation = NewOperation();
    // Set before `Start`, so the item is completed from the outset where the case says so.
    operation->state = c.state;
    operation->cancelResult = c.cancelResult;
    Start(operation);
    TVuvWebBrowserDownload* item = Item(control->GetDownloads()->Count() - 1);
    engine.ClearCalls();
    backEnd->PauseDownload(item);
    backEnd->ResumeDownload(item);
    backEnd->CancelDownload(item);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(item->GetState(), c.afterCancel);
  }
  // An item without an engine operation, or none at all.
  TVuvWebBrowserDownload* bare = control->GetDownloads()->Add();
  engine.ClearCalls();
  backEnd->CancelDownload(bare);
  backEnd->PauseDownload(nullptr);
  EXPECT_EQ(bare->GetState(), dsInProgress);
  EXPECT_TRUE(engine.Calls().empty());
}

TEST_F(Downloads, FailedGettersAndUnreadableEndTimesLeaveTheValue) {
  auto operation = NewOperation();
  Start(operation);
  TVuvWebBrowserDownload* item = Item(0);
  const TDateTime endTime = item->GetEstimatedEndTime();
  // Three ways to be unreadable: no text, no date at all, and the right shape with month 13, day
  // 45 and hour 99. Each must keep the time read at the start.
  for (const char* text : {"", "soon", "2027-13-45T99:00:00Z"}) {
    operation->estimatedEndTime = text;
    backEnd->UpdateDownload(item, operation.Get());
    EXPECT_EQ(item->GetEstimatedEndTime(), endTime) << text;
  }
  // Two getters fail while the total still reads: the update goes on past a failure, takes the 5
  // and returns S_OK, and the failed fields keep their values from the start.
  engine.FailCall("ICoreWebView2DownloadOperation::get_BytesReceived", E_FAIL);
  engine.FailCall("ICoreWebView2DownloadOperation::get_Uri", E_FAIL);
  operation->bytesReceived = 999;
  operation->uri = "http://elsewhere/";
  operation->totalBytes = 5;
  EXPECT_EQ(backEnd->UpdateDownload(item, operation.Get()), S_OK);
  EXPECT_EQ(item->GetBytesReceived(), 0);
  EXPECT_EQ(item->GetURI(), u"http://site/file.zip");
  EXPECT_EQ(item->GetTotalBytes(), 5);
}

TEST_F(Downloads, TeardownEndsEveryDownloadsNotifications) {
  auto operation = NewOperation();
  Start(operation);
  EXPECT_FALSE(operation->stateChanged.Empty());
  // Unlike a removed item, whose subscriptions last until its next notification, this ends all
  // three at once.
  backEnd->DeInitialize();
  EXPECT_TRUE(operation->stateChanged.Empty());
  EXPECT_TRUE(operation->bytesReceivedChanged.Empty());
  EXPECT_TRUE(operation->estimatedEndTimeChanged.Empty());
  // Without a back end or control, a notification changes nothing.
  ComPtr<TVuvWinWebBrowser> bare(new TVuvWinWebBrowser(nullptr));
  // S_FALSE says that no item was changed, whereas a starting download is answered with S_OK even
  // if there is no back end or control to take it.
  EXPECT_EQ(bare->HandleDownloadChanged(operation.Get(), TVuvWinWebBrowser::TDownloadChange::State), S_FALSE);
  ComPtr<DownloadStartingArgs> args(new DownloadStartingArgs(engine.state()));
  args->operation = operation;
  EXPECT_EQ(DownloadStartingAlgorithm(nullptr, nullptr, args.Get()), S_OK);
  EXPECT_EQ(bare->HandleDownloadStarting(args.Get()), S_OK);
  // Still the one item from the beginning: neither of the two calls above added another.
  EXPECT_EQ(control->GetDownloads()->Count(), 1);
}

}  // namespace
