// Downloads on the real engine, from a server written for them: the file
// arrives whole and byte for byte, pausing stops the transfer at the server,
// resuming (in place, or with a range request after the connection broke)
// completes the same file, cancelling leaves nothing, and names the server
// suggests stay inside the downloads folder.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/conformance/real/page_script.h"
#include "tests/support/download_server/download_server.h"
#include "tests/support/temp_folder.h"

namespace conformance {
namespace {

using test_support::DownloadServer;
using namespace std::chrono_literals;

// A file that can't be opened reads as an empty string, so a comparison with a served body that
// isn't empty fails instead of crashing. Binary mode keeps the bytes as they are on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Names alone, without their folder, and not recursive: a subfolder would show up as one entry.
// Sorting makes the result comparable with a literal list, since directory_iterator promises no
// order.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One download as the host follows it.
struct Followed {
  // Holding the reference lets a test pause, resume or query the download long after the
  // DownloadStarting event has returned.
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string proposed;
  // The state as read inside each StateChanged event. A download begins in progress without a
  // change, so one that runs straight through records COMPLETED alone.
  std::vector<COREWEBVIEW2_DOWNLOAD_STATE> states;
  std::vector<std::int64_t> bytes;  // at each BytesReceivedChanged
  int endTimes = 0;

  // Asks the operation anew at each call, so the answer is current even between events. If the
  // getter fails, the download counts as still in progress and a wait on it times out instead of
  // passing.
  COREWEBVIEW2_DOWNLOAD_STATE State() const {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    operation->get_State(&state);
    return state;
  }
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON Reason() const {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    operation->get_InterruptReason(&reason);
    return reason;
  }
  std::int64_t Bytes() const {
    std::int64_t bytesReceived = 0;
    operation->get_BytesReceived(&bytesReceived);
    return bytesReceived;
  }
  bool CanResume() const {
    BOOL can = FALSE;
    operation->get_CanResume(&can);
    return can != FALSE;
  }
  std::string Path() const {
    LPWSTR path = nullptr;
    operation->get_ResultFilePath(&path);
    return Text(path);
  }
};

// Points the engine's downloads folder at a temporary one, follows every download the view
// announces, and gives the tests their waits. A test sets chosenPath_, cancelAtStart_ or defer_
// first, then calls Start, then works on the entry that OnStarting appended to downloads_.
class Downloads : public OnAPage {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // The engine's downloads folder, as the user's XDG directories name it.
    std::filesystem::create_directory(config_.path());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the engine is started below.
    std::ofstream(config_ / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder_.path() << "\"\n";
    // The value is copied because setenv may invalidate the pointer getenv returned. hadConfig_
    // tells a variable that was unset from one set to an empty string, so that TearDown can
    // restore either.
    const char* old = getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    hadConfig_ = old != nullptr;
    // Must come before OnAPage::SetUp, so that the variable is in place when the base class brings
    // up the page.
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    OnAPage::SetUp();
    // A fatal assertion in the base SetUp returns from that function only. Without this check the
    // code below would go on with a view that may not exist.
    if (HasFatalFailure()) return;
    const auto view4 = webView_.As<ICoreWebView2_4>();
    ASSERT_TRUE(view4);
    EventRegistrationToken token;
    // The token is dropped on purpose of scope: the handler stays registered for the rest of the
    // test and captures this, so the fixture must outlive the view's events.
    ASSERT_EQ(view4->add_DownloadStarting(
                  MakeHandler<ICoreWebView2DownloadStartingEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { OnStarting(args); })
                      .Get(),
                  &token),
              S_OK);
  }

  // The page goes first, while the environment still names the temporary folder; only then is the
  // variable put back for the tests that follow in this process.
  void TearDown() override {
    OnAPage::TearDown();
    if (hadConfig_) {
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  // Runs inside DownloadStarting, the one moment when the path, the cancellation and the deferral
  // can be decided. A failed assertion returns before the download is appended, so Start then
  // reports that there was no download.
  void OnStarting(ICoreWebView2DownloadStartingEventArgs* args) {
    auto followed = std::make_shared<Followed>();
    ASSERT_EQ(args->get_DownloadOperation(followed->operation.ReleaseAndGetAddressOf()), S_OK);
    LPWSTR proposed = nullptr;
    args->get_ResultFilePath(&proposed);
    followed->proposed = Text(proposed);
    // Handled tells the engine that the host takes care of showing the download, so its default
    // download interface stays hidden.
    args->put_Handled(TRUE);
    // With no chosen path the engine's proposal stands, which is what the tests of suggested names
    // rely on.
    if (!chosenPath_.empty()) {
      ASSERT_EQ(args->put_ResultFilePath(runtime::FromUtf8(chosenPath_).c_str()), S_OK);
    }
    if (cancelAtStart_) args->put_Cancel(TRUE);
    // Holding the deferral leaves the download undecided after this handler returns, until the
    // test calls Complete on deferral_.
    if (defer_) {
      ASSERT_EQ(args->GetDeferral(deferral_.ReleaseAndGetAddressOf()), S_OK);
    }
    // The handlers get a plain pointer because a shared_ptr would close a cycle: Followed holds
    // the operation, the operation holds its handlers, and they would hold Followed. The entry in
    // downloads_ must therefore live as long as events can arrive.
    Followed* raw = followed.get();
    EventRegistrationToken token;
    followed->operation->add_StateChanged(
        MakeHandler<ICoreWebView2StateChangedEventHandler>([raw](ICoreWebView2DownloadOperation*, IUnknown*) {
          raw->states.push_back(raw->State());
          return S_OK;
        }).Get(),
        &token);
    followed->operation->add_BytesReceivedChanged(
        MakeHandler<ICoreWebView2BytesReceivedChangedEventHandler>([raw](ICoreWebView2DownloadOperation*, IUnknown*) {
          raw->bytes.push_back(raw->Bytes());
          return S_OK;
        }).Get(),
        &token);
    followed->operation->add_EstimatedEndTimeChanged(
        MakeHandler<ICoreWebView2EstimatedEndTimeChangedEventHandler>(
            [raw](ICoreWebView2DownloadOperation*, IUnknown*) {
              ++raw->endTimes;
              return S_OK;
            })
            .Get(),
        &token);
    // Appended last, so once Start sees the list grow, the handlers are attached and no early
    // event is missed.
    downloads_.push_back(followed);
  }

  // Navigates the page to a download; the page stays where it was.
  ::testing::AssertionResult Start(const std::string& url, std::size_t count = 1) {
    // count is the total that downloads_ must reach, not the number of new ones. A test that
    // starts another download either clears the list first or passes a higher count, as with 2 for
    // a second download kept beside the first.
    webView_->Navigate(runtime::FromUtf8(url).c_str());
    if (!PumpUntil([&] { return downloads_.size() >= count; })) return ::testing::AssertionFailure() << "no download";
    return ::testing::AssertionSuccess();
  }
  // Anything but in progress counts as ended, a paused download included, since pausing reports
  // INTERRUPTED. Waiting after Resume works only because the state is back in progress by the time
  // Resume returns.
  static bool Ended(const Followed& d) { return d.State() != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS; }
  ::testing::AssertionResult WaitEnded(const Followed& d, std::chrono::milliseconds timeout = 60s) {
    if (PumpUntil([&] { return Ended(d); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still in progress at " << d.Bytes() << " bytes";
  }
  // Until `value` has not changed for `still`, within 15 s.
  template <class Value>
  bool WaitStill(Value value, std::chrono::milliseconds still) {
    // The clock restarts at each change seen. With a still of 700 ms and a last change at 300 ms,
    // the wait succeeds at about 1000 ms; a value that keeps changing makes it return false at the
    // timeout.
    auto last = value();
    auto since = std::chrono::steady_clock::now();
    return PumpUntil([&] {
      const auto now = value();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since >= still;
    });
  }

  // Members are destroyed in reverse order, so the followed operations and the deferral are
  // released before the folders and the server they worked with.
  DownloadServer server_;
  TempFolder folder_{"vuv-downloads-"};
  TempFolder configRoot_{"vuv-config-"};
  // A second name for configRoot_, not a second folder.
  TempFolder& config_ = configRoot_;
  std::string oldConfig_;
  bool hadConfig_ = false;
  // These three switches are read by OnStarting for each download, so they stay in force for later
  // downloads in the same test until changed.
  std::string chosenPath_;
  bool cancelAtStart_ = false;
  bool defer_ = false;
  ComPtr<ICoreWebView2Deferral> deferral_;
  std::vector<std::shared_ptr<Followed>> downloads_;
};

// Slow enough that a test can act while bytes flow, and larger than every
// buffer between the server and the engine.
DownloadServer::File SlowFile(std::size_t size, bool ranges = true) {
  DownloadServer::File file;
  file.body = DownloadServer::Pattern(size);
  // An attachment is downloaded instead of shown, and the name is slow.bin whatever the address. A
  // second such file in the folder gets a numbered name, which is why tests read it through
  // Path().
  file.disposition = "attachment; filename=\"slow.bin\"";
  file.ranges = ranges;
  file.pause = 4ms;
  return file;
}

TEST_F(Downloads, CompletesWithTheRightBytesWhereTheHostPutIt) {
  DownloadServer::File file;
  // 3145745 bytes: the odd 17 keep the length off any round block size, so a lost or padded last
  // piece would show.
  file.body = DownloadServer::Pattern(3 * 1024 * 1024 + 17);
  file.contentType = "application/zip";  // not shown as a page
  server_.Serve("/archive.zip", file);
  chosenPath_ = folder_ / "chosen.zip";
  defer_ = true;
  // Returns with the download announced but not begun, because OnStarting took the deferral.
  ASSERT_TRUE(Start(server_.Url("/archive.zip")));
  Followed& d = *downloads_[0];
  // The proposal comes from the address, and is recorded before OnStarting replaces it with the
  // chosen path.
  EXPECT_EQ(d.proposed, folder_ / "archive.zip");
  // Nothing is written until the deferral completes.
  for (int i = 0; i < 20; ++i) PumpUntil([] { return false; }, 10ms);
  // The loop above has pumped events for about 200 ms, enough for a download that ignored the
  // deferral to show some bytes.
  EXPECT_EQ(d.Bytes(), 0);
  ASSERT_EQ(deferral_->Complete(), S_OK);
  ASSERT_TRUE(WaitEnded(d));
  ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason() << " at " << d.Bytes();
  EXPECT_EQ(d.Path(), chosenPath_);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of both strings.
  EXPECT_TRUE(ReadFile(chosenPath_) == file.body);
  // The whole folder is checked: neither the proposed archive.zip nor a partial file may remain
  // beside the chosen one.
  EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{"chosen.zip"});
  std::int64_t total = 0;
  d.operation->get_TotalBytesToReceive(&total);
  EXPECT_EQ(total, static_cast<std::int64_t>(file.body.size()));
  ASSERT_FALSE(d.bytes.empty());
  // The last event must carry the full count, so a host that only listens still ends at 100
  // percent. Sorted order allows a repeated count but not one that goes back.
  EXPECT_EQ(d.bytes.back(), total);
  EXPECT_TRUE(std::is_sorted(d.bytes.begin(), d.bytes.end()));
  EXPECT_EQ(d.states, std::vector<COREWEBVIEW2_DOWNLOAD_STATE>{COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED});
  EXPECT_GE(d.endTimes, 1);
  LPWSTR mime = nullptr;
  d.operation->get_MimeType(&mime);
  EXPECT_EQ(Text(mime), "application/zip");
  // The page the download started from is still shown.
  EXPECT_EQ(Source(), engine_->Url("/page.html"));
}

TEST_F(Downloads, PausedTheServerStopsSendingAndResumedTheFileIsWhole) {
  // Over the engine's own connection where the server takes ranges, else
  // through the browser's stream.
  for (const bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges" : "no ranges");
    // Lets Start wait for one download again and puts this round's at index 0. The file of the
    // first round stays in the folder, so the second lands under another name.
    downloads_.clear();
    const std::string path = ranges ? "/slow-ranges.bin" : "/slow-plain.bin";
    // The reference is to the server's live record for this path; its counters go on changing
    // while the transfer runs.
    auto& seen = server_.Serve(path, SlowFile(40 * 1024 * 1024, ranges));
    ASSERT_TRUE(Start(server_.Url(path)));
    Followed& d = *downloads_[0];
    // Past 2 MiB of 40 the transfer is surely under way and far from done, so the pause falls in
    // the middle.
    ASSERT_TRUE(PumpUntil([&] { return d.Bytes() > 2 * 1024 * 1024; }))
        << d.State() << d.Reason() << " at " << d.Bytes();
    ASSERT_EQ(d.operation->Pause(), S_OK);
    // Read with no pumping in between: Pause must have taken effect by the time it returns.
    EXPECT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    EXPECT_EQ(d.Reason(), COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED);
    EXPECT_TRUE(d.CanResume());
    // Once the buffers on the way are full, the server can hand over nothing more.
    ASSERT_TRUE(WaitStill([&] { return seen.sent.load(); }, 700ms));
    // The two counts are kept apart because they may differ: bytes the server has sent can still
    // sit in buffers that the engine has not read. Both must stand still for the next second.
    const std::int64_t sent = seen.sent;
    const std::int64_t received = d.Bytes();
    PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(seen.sent.load(), sent);
    EXPECT_EQ(d.Bytes(), received);
    // The host heard of every byte the paused download has.
    ASSERT_FALSE(d.bytes.empty());
    EXPECT_EQ(d.bytes.back(), received);
    // Guards the check above. If the entire file had fitted into the buffers, the server would
    // have gone quiet without being held back by the pause.
    EXPECT_LT(sent, static_cast<std::int64_t>(40 * 1024 * 1024));

    // Taken before resuming, so that a new request made by Resume would show as a higher count.
    const int requests = seen.requests;
    ASSERT_EQ(d.operation->Resume(), S_OK);
    ASSERT_TRUE(WaitEnded(d));
    ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason() << " at " << d.Bytes();
    EXPECT_EQ(seen.requests.load(), requests);  // the same transfer went on
    EXPECT_TRUE(ReadFile(d.Path()) == DownloadServer::Pattern(40 * 1024 * 1024));
    EXPECT_EQ(d.states, (std::vector<COREWEBVIEW2_DOWNLOAD_STATE>{COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                                                                   COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS,
                                                                   COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED}));
  }
}

TEST_F(Downloads, CancelledLeavesNoFile) {
  struct Case {
    const char* name;
    bool atStart;  // cancelled by DownloadStarting's Cancel, else by the operation midway
  };
  for (const Case& c : {Case{"midway", false}, Case{"at start", true}}) {
    SCOPED_TRACE(c.name);
    downloads_.clear();
    // Set before Start, since OnStarting reads it; midway leaves it false and cancels through the
    // operation.
    cancelAtStart_ = c.atStart;
    const std::string path = std::string("/cancel-") + (c.atStart ? "start" : "midway");
    server_.Serve(path, SlowFile(16 * 1024 * 1024));
    ASSERT_TRUE(Start(server_.Url(path)));
    Followed& d = *downloads_[0];
    if (!c.atStart) {
      // 512 KiB of 16 MiB, so there is a partly written file for the cancellation to remove.
      ASSERT_TRUE(PumpUntil([&] { return d.Bytes() > 512 * 1024; }));
      ASSERT_EQ(d.operation->Cancel(), S_OK);
    }
    ASSERT_TRUE(WaitEnded(d));
    EXPECT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    EXPECT_EQ(d.Reason(), COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    EXPECT_FALSE(d.CanResume());
    // A cancelled download is final: resuming is refused, in line with CanResume.
    EXPECT_NE(d.operation->Resume(), S_OK);
    // Gives a late write time to appear before the folder is checked.
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{});
  }
}

TEST_F(Downloads, ABrokenConnectionInterruptsAndResumesWithARangeWhereTheServerTakesThem) {
  for (const bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges" : "no ranges");
    downloads_.clear();
    const std::string path = ranges ? "/drop-ranges" : "/drop-plain";
    DownloadServer::File file = SlowFile(6 * 1024 * 1024, ranges);
    file.pause = 1ms;
    // The response the body comes by is cut off: the download is
    // interrupted. Where the server takes ranges the engine asks the body
    // again over its own connection, so both the browser's response and
    // that one are cut off.
    file.dropAfter = 300 * 1024;
    // With ranges, the first drop cuts the browser's response and the second the engine's own
    // request from byte 0, each after 307200 bytes. The third request, made by Resume, then runs
    // to the end. Without ranges there is just the one response to cut.
    file.drops = ranges ? 2 : 1;
    auto& seen = server_.Serve(path, file);
    ASSERT_TRUE(Start(server_.Url(path)));
    Followed& d = *downloads_[0];
    ASSERT_TRUE(WaitEnded(d));
    EXPECT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    EXPECT_EQ(d.Reason(), COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
    EXPECT_EQ(d.CanResume(), ranges);
    // Without ranges the rest can't be asked for, so the interruption is final: both calls fail,
    // no further request goes out and the partial file is gone.
    if (!ranges) {
      EXPECT_FALSE(SUCCEEDED(d.operation->Resume()));
      EXPECT_FALSE(SUCCEEDED(d.operation->Pause()));
      EXPECT_EQ(seen.requests.load(), 1);
      EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{});
      continue;
    }
    // The resumed request must begin exactly here, so the count is saved while the download stands
    // still.
    const std::int64_t kept = d.Bytes();
    EXPECT_GT(kept, 0);
    // Two requests so far: the browser's and the engine's own.
    const int before = seen.requests;
    // The host may pause the download again as soon as it hears it resumed.
    std::optional<HRESULT> pausedOnResume;  // what Pause answered there
    // This second handler captures local variables by reference, so it is removed as soon as the
    // first Resume returns.
    EventRegistrationToken token;
    ASSERT_EQ(d.operation->add_StateChanged(
                  MakeHandler<ICoreWebView2StateChangedEventHandler>(
                      [&](ICoreWebView2DownloadOperation* operation, IUnknown*) {
                        // Starts as INTERRUPTED so that a failing getter doesn't look like a
                        // resumed download and trigger the pause.
                        COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
                        operation->get_State(&state);
                        // The optional makes this happen once. Pause raises StateChanged again
                        // from inside this handler, and that nested call finds the state
                        // interrupted and does nothing.
                        if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS && !pausedOnResume) {
                          pausedOnResume = operation->Pause();
                        }
                        return S_OK;
                      })
                      .Get(),
                  &token),
              S_OK);
    // Resume still answers S_OK although the handler paused the download during the call. The
    // checks below read the result without pumping, so the event must arrive before Resume
    // returns.
    ASSERT_EQ(d.operation->Resume(), S_OK);
    d.operation->remove_StateChanged(token);
    EXPECT_EQ(pausedOnResume, std::optional<HRESULT>(S_OK));
    EXPECT_EQ(d.Reason(), COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED);
    EXPECT_TRUE(d.CanResume());
    // This Resume goes unhindered, as the pausing handler is already removed.
    ASSERT_EQ(d.operation->Resume(), S_OK);
    ASSERT_TRUE(WaitEnded(d));
    ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason() << " " << d.Bytes() << " " << kept << " " << ::testing::PrintToString(seen.rangeHeaders);
    EXPECT_TRUE(ReadFile(d.Path()) == file.body);
    // The server may append to the header list from its own thread, so the vector is read under
    // its mutex.
    std::lock_guard lock(seen.mutex);
    // Resume, pause and resume again cost one request together, three in all.
    ASSERT_EQ(seen.rangeHeaders.size(), static_cast<std::size_t>(before + 1));
    // An empty entry is a request without a Range header, the browser's. Were 307200 bytes kept,
    // the last entry would be bytes=307200-, so nothing already held is fetched twice.
    EXPECT_EQ(seen.rangeHeaders, (std::vector<std::string>{"", "bytes=0-", "bytes=" + std::to_string(kept) + "-"}));
    // Empties the folder for the round without ranges, which expects to find no file at all.
    std::filesystem::remove(d.Path());
  }
}

TEST_F(Downloads, TheBodyComesOverTheEnginesOwnConnectionWithTheBrowsersCookiesOrElseTheBrowsersWay) {
  // The page's cookie goes to the server with each request for the body.
  ASSERT_EQ(Evaluate(webView_.Get(), "document.cookie = 'session=s3cret; path=/'; 1"), "1");
  struct Case {
    const char* name;
    bool ranges;
    int served;  // 0: every request; 1: the browser's only
    // The Range header of each request in the order they arrive, empty for the browser's own. Its
    // length is also the number of requests expected.
    std::vector<std::string> ranges_asked;
    const char* query = "";  // the address's characters go to the server as the browser sent them
    const char* etag = "\"v1\"";
    const char* host = "127.0.0.1";
  };
  // The engine asks again from byte 0 only where the server takes ranges and gives an entity tag.
  // When that second request is refused, as with served at 1, the file must still complete from
  // the browser's response.
  const Case cases[] = {
      {"own connection", true, 0, {"", "bytes=0-"}},
      {"own connection, reserved characters in the address", true, 0, {"", "bytes=0-"}, "?name=a+b,c;d"},
      {"own connection refused: the browser's response", true, 1, {"", "bytes=0-"}},
      // The engine looks the name up itself.
      {"own connection to a named host", true, 0, {"", "bytes=0-"}, "", "\"v1\"", "localhost"},
      {"no ranges: the browser's response", false, 0, {""}},
      // Nothing would tell the same body from another of its length.
      {"no validator: the browser's response", true, 0, {""}, "", ""},
  };
  // Gives each case its own address, such as /own-0 and then /own-1?name=a+b,c;d, so that records
  // and any cached response don't mix.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    downloads_.clear();
    DownloadServer::File file = SlowFile(3 * 1024 * 1024, c.ranges);
    file.pause = 1ms;
    file.served = c.served;
    // The cookie is the page's host's: a download from another host has none.
    const std::string cookie = std::string(c.host) == "127.0.0.1" ? "session=s3cret" : "";
    file.cookie = cookie;
    file.etag = c.etag;
    const std::string path = "/own-" + std::to_string(index++) + c.query;
    auto& seen = server_.Serve(path, file);
    // Built by hand instead of with server_.Url, because the host differs between cases.
    ASSERT_TRUE(Start("http://" + std::string(c.host) + ":" + std::to_string(server_.port()) + path));
    Followed& d = *downloads_[0];
    ASSERT_TRUE(WaitEnded(d));
    ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason() << " at " << d.Bytes();
    EXPECT_TRUE(ReadFile(d.Path()) == file.body);
    EXPECT_EQ(d.bytes.back(), static_cast<std::int64_t>(file.body.size()));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.rangeHeaders, c.ranges_asked);
    // One cookie is expected for each request: two entries of session=s3cret where the engine asks
    // as well, one where only the browser does, and empty ones for localhost.
    EXPECT_EQ(seen.cookieHeaders, std::vector<std::string>(c.ranges_asked.size(), cookie));
    std::filesystem::remove(d.Path());
  }
}

TEST_F(Downloads, AVirtualHostsFileIsKnownByTheAddressThePageAsked) {
  // Separate from the downloads folder, so the source file can't be mistaken for the downloaded
  // one.
  TempFolder files{"vuv-download-files-"};
  const std::string body = DownloadServer::Pattern(2 * 1024 * 1024 + 5, 4);
  std::ofstream(files / "data.bin", std::ios::binary) << body;
  const auto view3 = webView_.As<ICoreWebView2_3>();
  ASSERT_TRUE(view3);
  ASSERT_EQ(view3->SetVirtualHostNameToFolderMapping(u"files.test", runtime::FromUtf8(files.path()).c_str(),
                                                     COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW),
            S_OK);
  ASSERT_TRUE(Start("https://files.test/data.bin"));
  Followed& d = *downloads_[0];
  ASSERT_TRUE(WaitEnded(d));
  ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason() << " at " << d.Bytes();
  EXPECT_TRUE(ReadFile(d.Path()) == body);
  EXPECT_EQ(d.proposed, folder_ / "data.bin");
  // The operation must report the https address that was navigated to, whatever the engine uses
  // inside to serve the mapped folder.
  LPWSTR uri = nullptr;
  d.operation->get_Uri(&uri);
  EXPECT_EQ(Text(uri), "https://files.test/data.bin");
}

TEST_F(Downloads, TwoDownloadsOfOneAddressAreEachTheirOwn) {
  DownloadServer::File file = SlowFile(2 * 1024 * 1024);
  // Slow enough for the first download to be still running when the second one starts.
  file.pause = 2ms;
  server_.Serve("/twice.bin", file);
  ASSERT_TRUE(Start(server_.Url("/twice.bin"), 1));
  // The second navigation goes once the first has ended (the browser may
  // drop one to an address still pending); the downloads overlap all the same.
  ASSERT_TRUE(PumpUntil([&] { return IndexOf("NavigationCompleted", 7) >= 0; }));
  // The list isn't cleared here, so the count is 2 and both downloads stay followed at once.
  ASSERT_TRUE(Start(server_.Url("/twice.bin"), 2));
  ASSERT_TRUE(WaitEnded(*downloads_[0]));
  ASSERT_TRUE(WaitEnded(*downloads_[1]));
  for (const auto& d : downloads_) {
    EXPECT_EQ(d->State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    EXPECT_TRUE(ReadFile(d->Path()) == file.body);
    EXPECT_EQ(d->bytes.back(), static_cast<std::int64_t>(file.body.size()));
  }
  // The second file takes a numbered name instead of writing into the first. It sorts first
  // because a space comes before a full stop.
  EXPECT_EQ(FilesIn(folder_.path()), (std::vector<std::string>{"slow (1).bin", "slow.bin"}));
}

TEST_F(Downloads, SuggestedNamesStayPlainNamesInTheFolder) {
  struct Case {
    const char* disposition;
    const char* type;
    const char* name;  // where it lands
  };
  // Only the last path component survives, with either slash as separator. The encoded case
  // decodes to ../up, a line feed, /new, a carriage return and line.txt; its last part is new and
  // line.txt around the carriage return, which is dropped to give newline.txt. A leading dot goes
  // too, and a name with nothing left becomes download.
  const Case cases[] = {
      {"attachment; filename=\"../../escape.sh\"", "text/html", "escape.sh"},
      {"attachment; filename=\"..\"", "text/html", "download"},
      {"attachment; filename*=UTF-8''%2E%2E%2Fup%0A%2Fnew%0Dline.txt", "text/plain", "newline.txt"},
      {"attachment; filename=\"dir\\\\inner.txt\"", "text/plain", "inner.txt"},
      {"attachment; filename=\".hidden\"", "text/plain", "hidden"},
      {"", "text/csv", "table.csv"},  // a type no page shows, named by its address
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposition);
    downloads_.clear();
    DownloadServer::File file;
    // The number makes each body different, so a file left by an earlier case can't pass for this
    // one. The path below uses the same number and then advances it.
    file.body = "content " + std::to_string(n);
    file.disposition = c.disposition;
    file.contentType = c.type;
    const std::string path = std::string("/names/") + std::to_string(n++) + "/table.csv";
    server_.Serve(path, file);
    ASSERT_TRUE(Start(server_.Url(path)));
    ASSERT_TRUE(WaitEnded(*downloads_[0]));
    EXPECT_EQ(downloads_[0]->State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    EXPECT_EQ(downloads_[0]->Path(), folder_ / c.name);
    EXPECT_EQ(ReadFile(folder_ / c.name), file.body);
    // Frees the name, so that a later case isn't given a numbered one.
    std::filesystem::remove(folder_ / c.name);
  }
  // An existing file is never replaced.
  std::ofstream(folder_ / "kept.txt") << "mine";
  DownloadServer::File file;
  file.body = "theirs";
  file.disposition = "attachment; filename=kept.txt";
  server_.Serve("/kept", file);
  downloads_.clear();
  ASSERT_TRUE(Start(server_.Url("/kept")));
  ASSERT_TRUE(WaitEnded(*downloads_[0]));
  // The existing file keeps its content, and the download arrives complete beside it under a
  // numbered name.
  EXPECT_EQ(ReadFile(folder_ / "kept.txt"), "mine");
  EXPECT_EQ(ReadFile(folder_ / "kept (1).txt"), "theirs");
}

TEST_F(Downloads, DownloadsTheBrowserMakesItselfArriveButCannotPause) {
  DownloadServer::File file;
  file.body = "linked " + DownloadServer::Pattern(100000);
  file.contentType = "text/plain";  // shown as a page, were it not for the link's download attribute
  server_.Serve("/linked.txt", file);
  server_.Serve("/links.html", DownloadServer::File{"<a id=a>a</a>", "text/html"});
  // The links page comes from the same server as the linked file, because browsers honour the
  // download attribute only for same-origin, blob and data addresses.
  ASSERT_TRUE(NavigateAndWait(server_.Url("/links.html")));
  struct Case {
    const char* name;
    // Pasted into the script as it stands, so it must be a JavaScript expression: a quoted string
    // or a call. The download name is plain text instead and is quoted through JSON.
    const char* href;  // a script's value
    const char* download;
    std::string body;
  };
  const Case cases[] = {
      {"a download link", "'/linked.txt'", "../saved.txt", file.body},
      {"a blob", "URL.createObjectURL(new Blob(['made by the page']))", "blob.txt", "made by the page"},
      {"a data address", "'data:application/octet-stream;base64,aGVsbG8='", "data.bin", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    downloads_.clear();
    const std::string script = std::string("(() => { const a = document.getElementById('a'); a.href = ") + c.href +
                               "; a.download = " + nlohmann::json(c.download).dump() + "; a.click(); return 1; })()";
    ASSERT_EQ(Evaluate(webView_.Get(), script), "1");
    // A click starts this download, not a navigation by the host, so Start isn't used.
    ASSERT_TRUE(PumpUntil([&] { return !downloads_.empty(); }));
    Followed& d = *downloads_[0];
    // The refusal is 0x80070032. It is checked right after the start, and the download must go on
    // to complete regardless.
    EXPECT_EQ(d.operation->Pause(), HRESULT_FROM_WIN32(50));  // not supported
    EXPECT_FALSE(d.CanResume());
    ASSERT_TRUE(WaitEnded(d));
    ASSERT_EQ(d.State(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) << d.Reason();
    // The name ../saved.txt asks for the parent folder; the file must still land directly in the
    // downloads folder.
    EXPECT_EQ(std::filesystem::path(d.Path()).parent_path(), folder_.path());
    EXPECT_TRUE(ReadFile(d.Path()) == c.body);
    EXPECT_EQ(d.Bytes(), static_cast<std::int64_t>(c.body.size()));
    std::filesystem::remove(d.Path());
  }
  // Each case removed its own file, so anything found here would be a leftover such as a partial
  // file.
  EXPECT_EQ(FilesIn(folder_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace conformance
