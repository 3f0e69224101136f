// Downloads through the control with the real engine: the host pauses and
// resumes an item and gets the whole file where its OnDownloadStarted put
// it; a download it cancels at the start leaves nothing; a server the
// system does not trust is reached only through the browser, a trusted one
// over the engine's own connection too.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/unit1.h"
#include "browser/models/downloads.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "runtime/text/ustring.h"
#include "tests/support/download_server/download_server.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form.h"
#include "browser/settings/web_browser_settings.h"
#include "vcl/classes/strings.h"

namespace {

using namespace std::chrono_literals;
using test_support::DownloadServer;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Once the buffers on the way are full, the server can hand over nothing
// more, and the item's count stays where it is.
void ExpectTransferStopped(DownloadServer::Seen& seen, TVuvWebBrowserDownload* item) {
  std::int64_t sent = seen.sent;
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpMessagesUntil(
      [&] {
        if (seen.sent != sent) {
          sent = seen.sent;
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= 700ms;
      },
      15s));
  const std::int64_t bytes = item->GetBytesReceived();
  PumpMessagesUntil([] { return false; }, 1s);
  EXPECT_EQ(seen.sent.load(), sent);
  EXPECT_EQ(item->GetBytesReceived(), bytes);
}

class ControlDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Page("/start.html", "<title>Start</title><p>start</p>");
    TForm1::SetStartURL(runtime::FromUtf8(site_.Url("/start.html")));
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    ASSERT_TRUE(engine_host::LoaderLoaded);
    Application()->Initialize();
    Application()->CreateForm(Form1);
    browser_ = Form1->WebBrowser();
    bool started = false;
    browser_->OnInitialized = [&](TObject* Sender) { Form1->WebBrowserInitialized(Sender); };
    browser_->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      if (runtime::ToUtf8(Params.URL) == site_.Url("/start.html")) started = true;
    };
    Form1->Show();
    ASSERT_TRUE(PumpMessagesUntil([&] { return started; }, 30s));
    browser_->OnNavigateComplete = nullptr;
    ASSERT_FALSE(folder_.path().empty());
  }

  void TearDown() override {
    DoneApplication();
    Form1 = nullptr;
    units_.reset();
  }

  TVuvWebBrowserDownload* Only() {
    return browser_->GetDownloads()->Count() == 1 ? browser_->GetDownloads()->Items(0) : nullptr;
  }

  DownloadServer server_;
  test_support::LocalSite site_;
  TempFolder folder_{"vuv-control-downloads-"};
  std::unique_ptr<TUnitScope> units_;
  TVuvWebBrowser* browser_ = nullptr;
};

TEST_F(ControlDownloads, TheHostPausesResumesAndGetsTheWholeFileWhereItSaid) {
  DownloadServer::File file;
  file.body = DownloadServer::Pattern(24 * 1024 * 1024, 7);
  file.disposition = "attachment; filename=data.bin";
  file.pause = 3ms;
  auto& seen = server_.Serve("/data.bin", file);
  const std::string target = folder_ / "mine.bin";
  browser_->OnDownloadStarted = [&](TObject*, TVuvWebBrowserDownload* ADownload, bool& ASilent, bool&, bool&,
                                    bool&) {
    ADownload->SetResultFilePath(runtime::FromUtf8(target));
    ASilent = true;
  };
  std::vector<TVuvWebBrowserDownloadState> states;
  browser_->OnDownloadStateChanged = [&](TObject*, TVuvWebBrowserDownload*, TVuvWebBrowserDownloadState AState,
                                         bool&, bool&, bool&) { states.push_back(AState); };
  browser_->Navigate(runtime::FromUtf8(server_.Url("/data.bin")));
  ASSERT_TRUE(PumpMessagesUntil([&] { return Only() && Only()->GetBytesReceived() > 1024 * 1024; }, 30s));
  TVuvWebBrowserDownload* item = Only();
  item->Pause();
  ASSERT_TRUE(PumpMessagesUntil([&] { return item->GetState() == dsInterrupted; }, 10s));
  EXPECT_EQ(item->GetInterruptReason(), dirUserPaused);
  EXPECT_TRUE(item->GetCanResume());
  // Paused, nothing more arrives once the buffers on the way are full.
  ExpectTransferStopped(seen, item);

  item->Resume();
  ASSERT_TRUE(PumpMessagesUntil([&] { return item->GetState() == dsCompleted; }, 60s)) << static_cast<int>(item->GetState());
  EXPECT_EQ(item->GetResultFilePath(), runtime::FromUtf8(target));
  EXPECT_EQ(item->GetBytesReceived(), static_cast<std::int64_t>(file.body.size()));
  EXPECT_TRUE(ReadFile(target) == file.body);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), dsCompleted);
  browser_->GetDownloads()->ClearFinishedDownloads();
  EXPECT_EQ(browser_->GetDownloads()->Count(), 0);
}

TEST_F(ControlDownloads, ADownloadCancelledAtTheStartLeavesNoFile) {
  DownloadServer::File file;
  file.body = DownloadServer::Pattern(4 * 1024 * 1024, 3);
  file.disposition = "attachment; filename=data.bin";
  file.pause = 2ms;
  server_.Serve("/data.bin", file);
  std::vector<TVuvWebBrowserDownloadState> states;
  browser_->OnDownloadStarted = [&](TObject*, TVuvWebBrowserDownload* ADownload, bool&, bool&, bool&,
                                    bool& ACancel) {
    ADownload->SetResultFilePath(runtime::FromUtf8(folder_ / "never.bin"));
    ACancel = true;
  };
  browser_->OnDownloadStateChanged = [&](TObject*, TVuvWebBrowserDownload*, TVuvWebBrowserDownloadState AState,
                                         bool&, bool&, bool&) { states.push_back(AState); };
  browser_->Navigate(runtime::FromUtf8(server_.Url("/data.bin")));
  ASSERT_TRUE(PumpMessagesUntil([&] { return Only() && Only()->GetState() == dsCancelled; }, 30s));
  EXPECT_EQ(states, std::vector<TVuvWebBrowserDownloadState>{dsCancelled});
  PumpMessagesUntil([] { return false; }, 300ms);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
  // Nothing more is asked of a cancelled download.
  Only()->Cancel();
  EXPECT_EQ(Only()->GetState(), dsCancelled);
}

// A download from a host that is not local (by name: the browser maps it to
// loopback) ends its navigation at once and gets the rest of the body by a
// range request, which pauses and resumes like the first.
// A control on a form of its own, with a profile in `folder` and one
// argument for its browser; what it downloads goes silently to `target`.
class ControlOnAForm {
 public:
  ControlOnAForm(const TempFolder& folder, const char16_t* browserArgument) {
    Application()->Initialize();
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, 800, 600);
    browser = new TVuvWebBrowser(form_);
    browser->SetCacheFolder(runtime::FromUtf8(folder / "profile/"));
    browser->GetSettings()->GetAdditionalBrowserArguments()->Add(browserArgument);
    browser->OnInitialized = [this](TObject*) { initialized_ = true; };
    browser->OnDownloadStarted = [this](TObject*, TVuvWebBrowserDownload* ADownload, bool& ASilent, bool&, bool&,
                                        bool&) {
      ADownload->SetResultFilePath(runtime::FromUtf8(target));
      ASilent = true;
    };
    browser->SetParent(form_);
    form_->Show();
  }
  ~ControlOnAForm() {
    form_->Free();
    PumpPending();
    DoneApplication();
  }
  bool WaitInitialized() { return PumpMessagesUntil([this] { return initialized_; }, 30s); }

  TVuvWebBrowser* browser = nullptr;
  std::string target;

 private:
  TForm* form_ = nullptr;
  bool initialized_ = false;
};

TEST(ControlDownloadsByRange, TheNavigationEndsAtOnceAndTheRestComesByARange) {
  test_support::LocalSite site;
  site.Page("/start.html", "<title>Start</title><p>start</p>");
  DownloadServer server;
  DownloadServer::File file;
  file.body = DownloadServer::Pattern(24 * 1024 * 1024, 5);
  file.disposition = "attachment; filename=data.bin";
  file.pause = 3ms;
  auto& seen = server.Serve("/data.bin", file);
  const std::string url = "http://downloads.test:" + std::to_string(server.port()) + "/data.bin";
  TempFolder folder("vuv-range-downloads-");
  TUnitScope units(WebBrowserUnits());
  ASSERT_TRUE(engine_host::LoaderLoaded);
  ControlOnAForm control(folder, u"--host-resolver-rules='MAP downloads.test 127.0.0.1'");
  TVuvWebBrowser* browser = control.browser;
  std::vector<std::string> completed;
  browser->OnNavigateComplete = [&](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    completed.push_back(runtime::ToUtf8(Params.URL));
  };
  const std::string target = control.target = folder / "data.bin";
  ASSERT_TRUE(control.WaitInitialized());
  browser->Navigate(runtime::FromUtf8(site.Url("/start.html")));
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completed.empty() && completed.back() == site.Url("/start.html"); },
                                30s));
  browser->Navigate(runtime::FromUtf8(url));
  TVuvWebBrowserDownloads* downloads = browser->GetDownloads();
  ASSERT_TRUE(PumpMessagesUntil([&] { return downloads->Count() == 1; }, 30s));
  TVuvWebBrowserDownload* item = downloads->Items(0);
  // The navigation is over while the download goes on.
  ASSERT_TRUE(PumpMessagesUntil([&] { return completed.back() == url; }, 30s));
  EXPECT_EQ(item->GetState(), dsInProgress);
  ASSERT_TRUE(PumpMessagesUntil([&] { return seen.requests >= 2 && item->GetBytesReceived() > 4 * 1024 * 1024; },
                                30s));
  item->Pause();
  ASSERT_TRUE(PumpMessagesUntil([&] { return item->GetState() == dsInterrupted; }, 10s));
  ExpectTransferStopped(seen, item);
  item->Resume();
  ASSERT_TRUE(PumpMessagesUntil([&] { return item->GetState() == dsCompleted; }, 60s))
      << static_cast<int>(item->GetState()) << " " << static_cast<int>(item->GetInterruptReason());
  EXPECT_TRUE(ReadFile(target) == file.body);
  {
    std::lock_guard lock(seen.mutex);
    ASSERT_EQ(seen.rangeHeaders.size(), 2u);
    EXPECT_EQ(seen.rangeHeaders[0], "");
    EXPECT_EQ(seen.rangeHeaders[1].rfind("bytes=", 0), 0u);
  }
}

// The engine asks a body again over its own connection only where the
// system trusts the server's certificate. A browser told to take any
// certificate gets the download from a server with one of its own making,
// and the server sees that request alone: the engine's connection, refused
// before any request, leaves the body to the browser's response. Once the
// system trusts the certificate, the body comes over the engine's
// connection, and cancelling it midway ends it cleanly, leaving no file.
TEST(ControlDownloadsOverTls, AServerTheSystemDoesNotTrustIsReachedOnlyThroughTheBrowser) {
  TempFolder folder("vuv-tls-downloads-");
  const std::string key = folder / "key.pem";
  const std::string certificate = folder / "certificate.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + certificate + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string body = DownloadServer::Pattern(6 * 1024 * 1024, 9);
  httplib::SSLServer server(certificate.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  // A file to save whose server takes ranges.
  const auto attachment = [](httplib::Response& response, const std::string& name) {
    response.set_header("Content-Disposition", "attachment; filename=" + name);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("ETag", "\"" + name + "\"");
  };
  std::atomic<int> requests{0};
  server.Get("/data.bin", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    attachment(response, "data.bin");
    response.set_content(body, "application/octet-stream");
  });
  // Slow enough to be cancelled midway: 16 MB at about 6 MB/s.
  constexpr std::size_t kSlowSize = 16 * 1024 * 1024;
  std::atomic<int> slowRequests{0};
  server.Get("/slow.bin", [&](const httplib::Request&, httplib::Response& response) {
    ++slowRequests;
    attachment(response, "slow.bin");
    response.set_content_provider(kSlowSize, "application/octet-stream",
                                  [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                    const std::string chunk(std::min<std::size_t>(length, 32 * 1024), 's');
                                    std::this_thread::sleep_for(5ms);
                                    return sink.write(chunk.data(), chunk.size());
                                  });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Stopped however the test ends, a failed assertion included.
  struct Serving {
    httplib::Server& server;
    std::thread thread;
    ~Serving() {
      server.stop();
      thread.join();
    }
  } serving{server, std::thread([&] { server.listen_after_bind(); })};
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/data.bin";

  TUnitScope units(WebBrowserUnits());
  ASSERT_TRUE(engine_host::LoaderLoaded);
  ControlOnAForm control(folder, u"--ignore-certificate-errors");
  TVuvWebBrowser* browser = control.browser;
  std::string& target = control.target;
  target = folder / "data.bin";
  ASSERT_TRUE(control.WaitInitialized());
  browser->Navigate(runtime::FromUtf8(url));
  TVuvWebBrowserDownloads* downloads = browser->GetDownloads();
  ASSERT_TRUE(PumpMessagesUntil([&] { return downloads->Count() == 1; }, 30s));
  TVuvWebBrowserDownload* item = downloads->Items(0);
  ASSERT_TRUE(PumpMessagesUntil([&] { return item->GetState() != dsInProgress; }, 60s));
  EXPECT_EQ(item->GetState(), dsCompleted) << static_cast<int>(item->GetInterruptReason());
  EXPECT_TRUE(ReadFile(target) == body);
  EXPECT_EQ(requests.load(), 1);

  // The system's store now holds the certificate (OpenSSL reads this
  // variable whenever a connection loads the store).
  setenv("SSL_CERT_FILE", certificate.c_str(), 1);
  target = folder / "slow.bin";
  browser->Navigate(runtime::FromUtf8("https://127.0.0.1:" + std::to_string(port) + "/slow.bin"));
  ASSERT_TRUE(PumpMessagesUntil([&] { return downloads->Count() == 2; }, 30s));
  TVuvWebBrowserDownload* slow = downloads->Items(1);
  ASSERT_TRUE(PumpMessagesUntil(
      [&] { return slowRequests.load() == 2 && slow->GetBytesReceived() > 1024 * 1024; }, 30s))
      << slowRequests.load() << " requests, " << slow->GetBytesReceived() << " bytes";
  slow->Cancel();
  ASSERT_TRUE(PumpMessagesUntil([&] { return slow->GetState() != dsInProgress; }, 30s));
  EXPECT_EQ(slow->GetState(), dsCancelled);
  unsetenv("SSL_CERT_FILE");
  PumpMessagesUntil([] { return false; }, 300ms);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".vuvpart"));
}

}  // namespace
