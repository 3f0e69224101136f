// The program's main window with the real engine, in this process: start-up,
// the built-in page, the start page, cancelling a click, a refused
// connection, the stored address, window re-creation, and the page printed
// and captured. The loader library
// is found the way the program finds it: next to this test program.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "edge/host/engine_host.h"
#include "engine/public/webview2.h"
#include "edge/units.h"
#include "runtime/text/ustring.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/evaluate_script.h"
#include "tests/support/pdf_check.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/forms/application.h"
#include "vcl/pack/vuv_bitmap.h"

namespace {

using namespace std::chrono_literals;

// One OnNavigateComplete call as plain values, copied in the handler so a test can still read it
// after the event has returned. Tests compare errorCode with the engine's
// COREWEBVIEW2_WEB_ERROR_STATUS values.
struct Completion {
  std::string url;
  bool success = false;
  int errorCode = 0;
};

class MainWindow : public ::testing::Test {
 protected:
  // The start address is set before the form is created. The form is not shown here: a test first
  // calls WatchInitialized, then Show, so the engine's first events find their handlers in place.
  void SetUp() override {
    site_.Page("/start.html",
               "<title>Start</title><a id=\"link\" href=\"/next.html\">next</a>");
    site_.Page("/next.html", "<title>Next</title><p>next</p>");
    TForm1::SetStartURL(runtime::FromUtf8(site_.Url("/start.html")));
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(engine_host::LoaderLoaded) << "the loader library was not found next to the program";
    Application()->Initialize();
    Application()->CreateForm(Form1);
    browser_ = Form1->WebBrowser();
    browser_->OnBeforeNavigate = [this](TObject*, TVuvCustomWebBrowserBeforeNavigateParams& Params) {
      starts_.push_back(runtime::ToUtf8(Params.URL));
      // The list is read at each navigation start, so a test can fill it after the start page has
      // loaded. Addresses must match exactly, and a cancelled start is still recorded in starts_.
      for (const auto& url : cancel_) {
        if (runtime::ToUtf8(Params.URL) == url) Params.Cancel = true;
      }
    };
    browser_->OnNavigateComplete = [this](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      completions_.push_back({runtime::ToUtf8(Params.URL), Params.Success, Params.ErrorCode});
    };
  }

  // The application is taken down while the units are still held; they go last. Form1 is a global,
  // so it is cleared here and the next test's CreateForm starts from null.
  void TearDown() override {
    DoneApplication();
    Form1 = nullptr;
    units_.reset();
  }

  // Counts OnInitialized and, unless told to wait, lets the form navigate to
  // its start address as it does in the program.
  void WatchInitialized(bool navigate) {
    // The handler stays attached after the first call. When the window is re-created it counts
    // again, and with navigate set it loads the start address again.
    browser_->OnInitialized = [this, navigate](TObject* Sender) {
      ++initialized_;
      if (navigate) Form1->WebBrowserInitialized(Sender);
    };
  }

  // The next completion (after `count` of them) for `url`.
  ::testing::AssertionResult WaitForCompletion(const std::string& url, std::size_t from = 0) {
    if (PumpMessagesUntil([&] { return Find(url, from) != nullptr; }, 30s)) return ::testing::AssertionSuccess();
    std::string seen;
    for (const auto& c : completions_) seen += c.url + " ";
    return ::testing::AssertionFailure() << "no completion for " << url << "; seen: " << seen;
  }

  // The pointer leads into completions_, so it holds only until the next completion is appended,
  // which can happen whenever messages are pumped. Null when nothing from that index on matches.
  const Completion* Find(const std::string& url, std::size_t from = 0) const {
    for (std::size_t i = from; i < completions_.size(); ++i) {
      if (completions_[i].url == url) return &completions_[i];
    }
    return nullptr;
  }

  // Runs a script in the page through the engine and waits for its JSON.
  std::string Evaluate(const std::u16string& script) {
    auto* controller = static_cast<ICoreWebView2Controller*>(browser_->NativeBrowser());
    if (!controller) return "no controller";
    return EvaluateScript(controller, script);
  }

  void ShowAndWaitForStart() {
    WatchInitialized(true);
    Form1->Show();
    ASSERT_TRUE(WaitForCompletion(site_.Url("/start.html")));
  }

  test_support::LocalSite site_;
  std::unique_ptr<TUnitScope> units_;
  // Belongs to the form; set once CreateForm has run.
  TVuvWebBrowser* browser_ = nullptr;
  int initialized_ = 0;
  std::vector<std::string> starts_;
  // Addresses whose navigation OnBeforeNavigate cancels; while it is empty, none is.
  std::vector<std::string> cancel_;
  std::vector<Completion> completions_;
};

TEST_F(MainWindow, StartsWithTheBuiltInPageThenShowsTheStartAddress) {
  // The start address is held back, so the built-in page stays long enough for its heading to be
  // read.
  WatchInitialized(false);
  Form1->Show();
  ASSERT_TRUE(WaitForCompletion("about:blank"));
  ASSERT_TRUE(Find("about:blank")->success);
  EXPECT_EQ(initialized_, 1);
  ASSERT_FALSE(engine_host::AvailableBrowserVersion.empty());
  const std::string heading = Evaluate(u"document.querySelector('h2').textContent");
  // A search rather than an equality, as the heading may hold other words and the JSON adds
  // quotes.
  EXPECT_NE(heading.find(runtime::ToUtf8(engine_host::AvailableBrowserVersion)), std::string::npos) << heading;

  // What the form does when the engine is ready: the start address.
  Form1->WebBrowserInitialized(browser_);
  ASSERT_TRUE(WaitForCompletion(site_.Url("/start.html")));
  EXPECT_TRUE(Find(site_.Url("/start.html"))->success);
  EXPECT_EQ(starts_.front(), "about:blank") << "the built-in page comes first";
  EXPECT_EQ(Evaluate(u"document.title"), "\"Start\"");
  // Going on to the start address must not raise OnInitialized again.
  EXPECT_EQ(initialized_, 1);
}

TEST_F(MainWindow, CancellingAClickInThePageKeepsThePage) {
  ShowAndWaitForStart();
  // Set only now: the start page itself had to load uncancelled.
  cancel_ = {site_.Url("/next.html")};
  const std::size_t before = completions_.size();
  Evaluate(u"document.getElementById('link').click()");
  // A cancelled navigation still completes, with Success false, so the test can wait for it like
  // any other.
  ASSERT_TRUE(WaitForCompletion(site_.Url("/next.html"), before));
  // Both fields are read before the next Evaluate, which pumps messages and could move the list's
  // elements.
  const Completion* cancelled = Find(site_.Url("/next.html"), before);
  EXPECT_FALSE(cancelled->success);
  EXPECT_EQ(cancelled->errorCode, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  EXPECT_EQ(Evaluate(u"document.title"), "\"Start\"");
}

TEST_F(MainWindow, ARefusedConnectionReportsTheEnginesStatus) {
  ShowAndWaitForStart();
  const std::string refused = test_support::RefusedUrl();
  const std::size_t before = completions_.size();
  browser_->Navigate(runtime::FromUtf8(refused));
  ASSERT_TRUE(WaitForCompletion(refused, before));
  EXPECT_FALSE(Find(refused, before)->success);
  EXPECT_EQ(Find(refused, before)->errorCode, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
}

TEST_F(MainWindow, TheControlsAddressFollowsNavigations) {
  ShowAndWaitForStart();
  // GetURL is checked before and after the click, so an address that merely kept its first value
  // would fail.
  EXPECT_EQ(runtime::ToUtf8(browser_->GetURL()), site_.Url("/start.html"));
  const std::size_t before = completions_.size();
  Evaluate(u"document.getElementById('link').click()");
  ASSERT_TRUE(WaitForCompletion(site_.Url("/next.html"), before));
  EXPECT_TRUE(Find(site_.Url("/next.html"), before)->success);
  EXPECT_EQ(runtime::ToUtf8(browser_->GetURL()), site_.Url("/next.html"));
}

TEST_F(MainWindow, APageTalksToTheHostThroughTheBridge) {
  ShowAndWaitForStart();
  // The page-side send function the control offers, run in the page, writes
  // into the built-in bridge; the host hears it as a navigation start.
  ASSERT_EQ(Evaluate(browser_->GetBridgeCommunicationLayer(u"bridge") + u"\r; typeof sendbridgeObjectMessage"),
            "\"function\"");
  // starts_ already holds the earlier navigations; only growth beyond this count shows the
  // message.
  const std::size_t before = starts_.size();
  // The closing 1 gives the script a plain value, whatever the send function returns.
  Evaluate(u"sendbridgeObjectMessage('hello from the page'); 1");
  ASSERT_TRUE(PumpMessagesUntil([&] { return starts_.size() > before; }, 15s)) << "the message never arrived";
  EXPECT_EQ(starts_.back(), "hello from the page");
  // The control's address takes the message text as well, although the document stays, as the
  // title shows.
  EXPECT_EQ(runtime::ToUtf8(browser_->GetURL()), "hello from the page");
  EXPECT_EQ(Evaluate(u"document.title"), "\"Start\"") << "no navigation followed";
}

TEST_F(MainWindow, RecreatingTheWindowBringsTheEngineUpAgain) {
  ShowAndWaitForStart();
  ASSERT_EQ(initialized_, 1);
  // The first load of the start address is already in the list, so the second is searched for
  // after it.
  const std::size_t before = completions_.size();
  browser_->RecreateWnd();
  // The count goes from 1 to 2 only if the new window brought up an engine of its own accord; the
  // handler from ShowAndWaitForStart then navigates again.
  ASSERT_TRUE(PumpMessagesUntil([&] { return initialized_ == 2; }, 30s)) << "no second OnInitialized";
  ASSERT_TRUE(WaitForCompletion(site_.Url("/start.html"), before));
  EXPECT_TRUE(Find(site_.Url("/start.html"), before)->success);
}

}  // namespace

namespace {

// The control's printing and screenshots on the real engine: the handler
// reads the PDF during its event, the file is laid out as the record asks,
// and the picture is the control's size.
TEST_F(MainWindow, ThePageComesBackAsPdfAndAsAPicture) {
  ShowAndWaitForStart();
  TempFolder folder("vuv-e2e-print-");
  const std::string streamed = folder / "streamed.pdf";
  const std::string file = folder / "landscape.pdf";
  bool gotStream = false;
  std::vector<bool> printedToPdf;
  int pictureWidth = -1, pictureHeight = -1;
  browser_->OnGetPrintPDFStream = [&](TObject*, TMemoryStream* AStream) {
    // Copied out now: the stream goes when the handler returns.
    AStream->SaveToFile(runtime::FromUtf8(streamed));
    gotStream = true;
  };
  browser_->OnPrintedToPDF = [&](TObject*, bool ASuccessful) { printedToPdf.push_back(ASuccessful); };
  browser_->OnCaptureScreenShot = [&](TObject*, TVuvBitmap* AScreenShot) {
    pictureWidth = AScreenShot->GetWidth();
    pictureHeight = AScreenShot->GetHeight();
  };
  TVuvWebBrowserPrintSettings settings = browser_->InitialPrintSettings();
  settings.Orientation = poLandscape;
  settings.MarginLeft = 1;
  browser_->PrintToPDFStream();
  browser_->PrintToPDF(runtime::FromUtf8(file), settings);
  browser_->CaptureScreenShot();
  ASSERT_TRUE(PumpMessagesUntil([&] { return gotStream && !printedToPdf.empty() && pictureWidth >= 0; }, 30s));
  EXPECT_NE(test_support::PdfText(streamed).find("next"), std::string::npos);
  EXPECT_EQ(printedToPdf, std::vector<bool>{true});
  const auto sizes = test_support::PdfPageSizes(file);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_GT(sizes[0].width, sizes[0].height);
  EXPECT_EQ(pictureWidth, browser_->GetWidth());
  EXPECT_EQ(pictureHeight, browser_->GetHeight());
}

}  // namespace
