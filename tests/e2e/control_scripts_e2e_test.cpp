// The control on the real engine, headless, against pages on loopback:
// scripts (synchronous, queued, in flight while the control goes), document
// readiness, the console capture, DevTools subscriptions and loading a file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/control/web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "runtime/system/files.h"
#include "runtime/text/ustring.h"
#include "tests/support/control_on_form.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form.h"

namespace {

using namespace std::chrono_literals;

// A control that also waits for the page's client to identify itself.
class TIdentifyingBrowser : public TVuvWebBrowser {
 public:
  using TVuvWebBrowser::TVuvWebBrowser;

 protected:
  // With this on, a page that has finished loading does not raise OnDocumentComplete until it also
  // defines the identifier the check looks for.
  bool UseClientIdentifierCheck() override { return true; }
};

// Tests share completions_: they clear it before starting a navigation, then pump messages until
// it holds an entry, so front() belongs to the navigation just started.
class ControlOnEngine : public ControlOnForm {
 protected:
  // The handler is set before ShowControl so that the first completion can't be missed. A fatal
  // failure in the base SetUp returns only from that function, hence the explicit check before
  // browser_ is used.
  void SetUp() override {
    site_.Page("/page.html", "<title>Page</title><p>page</p><img src=\"/pixel.png\">");
    site_.Page("/other.html", "<title>Other</title><p>other</p>");
    ControlOnForm::SetUp();
    if (HasFatalFailure()) return;
    // A failed load is stored as its URL plus " failed", so comparing an entry with the plain URL
    // checks success as well.
    browser_->OnNavigateComplete = [this](TObject*, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
      completions_.push_back(runtime::ToUtf8(Params.URL) + (Params.Success ? "" : " failed"));
    };
    ShowControl();
    ASSERT_TRUE(PumpMessagesUntil([&] { return initialized_; }, 30s)) << "the engine did not come up";
    // The built-in page's load ends first.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  }

  // Navigates and waits for that navigation's completion.
  ::testing::AssertionResult Load(const std::string& url) {
    // An entry left from an earlier load would end the wait at once. A failed navigation ends it
    // too: success here means that the navigation finished, not that the page loaded.
    completions_.clear();
    browser_->Navigate(runtime::FromUtf8(url));
    if (PumpMessagesUntil([&] { return !completions_.empty(); }, 30s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no completion for " << url;
  }

  // "/slow.html" answers only after kSlowAnswer.
  static constexpr auto kSlowAnswer = 4s;
  test_support::LocalSite site_{[](httplib::Server& server) {
    server.Get("/slow.html", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(kSlowAnswer);
      response.set_content("<title>Slow</title>", "text/html");
    });
  }};
  std::vector<std::string> completions_;
};

TEST_F(ControlOnEngine, SyncScriptsAnswerWithTheEnginesJson) {
  // The result is JSON text, not the bare value: a number comes as 42, a string keeps its double
  // quotes. That is why the titles expected further down are written with escaped quotes.
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"6*7"), u"42");
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"'abc'"), u"\"abc\"");
}

TEST_F(ControlOnEngine, QueuedScriptsCompleteInOrderEachAfterThePreviousCompletionReturned) {
  std::vector<std::string> steps;
  // The number is captured by value because the parameter is gone once this factory returns; steps
  // is captured by reference and outlives the pumping below.
  auto completion = [&](int n) {
    return [&, n](const String& AValue) {
      steps.push_back("begin " + std::to_string(n) + " " + runtime::ToUtf8(AValue));
      // A slow completion: a script sent before it returns would answer now.
      PumpMessagesUntil([] { return false; }, 150ms);
      steps.push_back("end " + std::to_string(n));
    };
  };
  // The counter lives in the page, so the three answers 1, 2 and 3 show the order in which the
  // scripts ran, while steps shows the order of their completions.
  const String script = u"window.n = (window.n || 0) + 1; window.n";
  browser_->ExecuteJavaScript(script, completion(1));
  browser_->ExecuteJavaScript(script, completion(2));
  browser_->ExecuteJavaScript(script, completion(3));
  // Three completions with two steps each make six entries.
  ASSERT_TRUE(PumpMessagesUntil([&] { return steps.size() == 6; }, 30s));
  // If the second script were sent while the first completion was still pumping, "begin 2 2" could
  // come before "end 1".
  EXPECT_EQ(steps, (std::vector<std::string>{"begin 1 1", "end 1", "begin 2 2", "end 2", "begin 3 3", "end 3"}));
}

TEST_F(ControlOnEngine, DocumentCompleteIsRaisedOncePerStartForARealPage) {
  int documentComplete = 0;
  browser_->OnDocumentComplete = [&](TObject* Sender) {
    EXPECT_EQ(Sender, browser_);
    ++documentComplete;
  };
  browser_->Navigate(runtime::FromUtf8(site_.Url("/page.html")));
  browser_->StartDocumentReadyStateThread();
  ASSERT_TRUE(PumpMessagesUntil([&] { return documentComplete > 0; }, 30s));
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"document.readyState"), u"\"complete\"");
  // A repeated event would arrive late, so messages are pumped a while longer before the count is
  // checked.
  PumpMessagesUntil([] { return false; }, 500ms);
  EXPECT_EQ(documentComplete, 1);

  // No navigation happens here: starting again on the page already loaded is enough to raise the
  // event a second time, taking the count from 1 to 2.
  browser_->StartDocumentReadyStateThread();
  ASSERT_TRUE(PumpMessagesUntil([&] { return documentComplete == 2; }, 30s));
  browser_->StopDocumentReadyStateThread();
}

TEST_F(ControlOnEngine, WithTheClientIdentifierCheckOnlyAnIdentifiedPageIsComplete) {
  // The inline script runs while the page is parsed, so the identifier exists by the time the
  // document is complete.
  site_.Page("/identified.html", "<title>Identified</title><script>window.VEZIZEDaruClientIdentifier = 'Unknown';</script>");
  auto* identifying = new TIdentifyingBrowser(form_);
  // This control runs beside the fixture's browser_, with a cache folder name of its own.
  identifying->SetCacheFolderName(u"Identifying");
  bool up = false;
  int documentComplete = 0;
  identifying->OnInitialized = [&](TObject*) { up = true; };
  identifying->OnDocumentComplete = [&](TObject*) { ++documentComplete; };
  identifying->SetBounds(0, 0, 320, 240);
  identifying->SetParent(form_);
  ASSERT_TRUE(PumpMessagesUntil([&] { return up; }, 30s)) << "the second engine did not come up";

  identifying->Navigate(runtime::FromUtf8(site_.Url("/page.html")));
  identifying->StartDocumentReadyStateThread();
  // There is no event to wait for when the expected result is silence, so a fixed time is given
  // instead.
  PumpMessagesUntil([] { return false; }, 1500ms);
  // The title proves that the page did load; without it, a count of zero could just mean a slow
  // navigation.
  EXPECT_EQ(identifying->ExecuteJavaScriptSync(u"document.title"), u"\"Page\"");
  EXPECT_EQ(documentComplete, 0) << "a complete page without the identifier is not ready";

  identifying->Navigate(runtime::FromUtf8(site_.Url("/identified.html")));
  identifying->StartDocumentReadyStateThread();
  ASSERT_TRUE(PumpMessagesUntil([&] { return documentComplete == 1; }, 30s));
  identifying->StopDocumentReadyStateThread();
}

TEST_F(ControlOnEngine, ConsoleLogGivesOneVerboseEntryWithItsFirstArgument) {
  std::vector<TVuvWebBrowserLogEntry> entries;
  browser_->OnGetConsoleMessage = [&](TObject*, const TVuvWebBrowserLogEntry& AEntry) { entries.push_back(AEntry); };
  browser_->ExecuteJavaScript(u"console.log('a', 1)", {}, true);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !entries.empty(); }, 30s));
  // Leaves time for a second entry, such as one for the argument 1, to show up.
  PumpMessagesUntil([] { return false; }, 300ms);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Level, lslVerbose);
  // The text is the bare string, without the JSON quotes a script result would have.
  EXPECT_EQ(entries[0].Text, u"a");
  EXPECT_EQ(entries[0].LineNumber, -1);
  EXPECT_EQ(entries[0].TimeStamp, 0);
}

TEST_F(ControlOnEngine, ASubscriptionReportsThePagesRequests) {
  std::vector<std::string> names;
  std::vector<std::string> requests;
  browser_->OnDevToolsMethodCompleted = [&](TObject*, const String& AName, const String&) {
    names.push_back(runtime::ToUtf8(AName));
  };
  browser_->OnDevToolsSubscribedEvent = [&](TObject*, const String& AName, const String& AJSON) {
    EXPECT_EQ(AName, u"Network.requestWillBeSent");
    requests.push_back(runtime::ToUtf8(AJSON));
  };
  browser_->SubscribeDevtools(u"Network.requestWillBeSent");
  // The page is loaded only after Network.enable has completed, so that its first request is
  // already reported.
  ASSERT_TRUE(PumpMessagesUntil([&] { return !names.empty(); }, 30s));
  EXPECT_EQ(names, std::vector<std::string>{"Network.enable"});
  ASSERT_TRUE(Load(site_.Url("/page.html")));
  // The closing quote in the search text keeps a longer URL that merely begins with this one from
  // matching.
  const auto saw = [&](const std::string& url) {
    for (const std::string& json : requests) {
      if (json.find("\"url\":\"" + url + "\"") != std::string::npos) return true;
    }
    return false;
  };
  // The image's request may be reported after the navigation completes, so this pumps on instead
  // of checking once.
  EXPECT_TRUE(PumpMessagesUntil([&] { return saw(site_.Url("/page.html")) && saw(site_.Url("/pixel.png")); }, 30s))
      << requests.size() << " requests seen";
}

TEST_F(ControlOnEngine, AControlDestroyedWithScriptsInFlightIsNotReached) {
  bool completed = false;
  // Keeps the page busy for 300 ms, so that the form is freed before the script can answer.
  const String slow = u"const t = Date.now(); while (Date.now() - t < 300) {} 1";
  browser_->ExecuteJavaScript(slow, [&](const String&) { completed = true; });
  browser_->ExecuteJavaScript(slow, [&](const String&) { completed = true; }, true);
  browser_->CheckApplicationInitialized();
  form_->Free();
  form_ = nullptr;
  // Gives late answers time to arrive: run one after the other, the two scripts take about 600 ms,
  // well within this second.
  PumpMessagesUntil([] { return false; }, 1s);
  EXPECT_FALSE(completed);
}

TEST_F(ControlOnEngine, MarkupHistoryAndReloadGoThroughTheEngine) {
  const auto title = [&] { return browser_->ExecuteJavaScriptSync(u"document.title"); };
  completions_.clear();
  browser_->LoadHTML(u"<title>Markup</title><p>markup</p>");
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_EQ(title(), u"\"Markup\"");
  ASSERT_TRUE(Load(site_.Url("/other.html")));
  ASSERT_TRUE(Load(site_.Url("/page.html")));
  EXPECT_EQ(title(), u"\"Page\"");
  // The history state is polled, as it may change a little after the completion.
  ASSERT_TRUE(PumpMessagesUntil([&] { return browser_->CanGoBack(); }, 30s));
  EXPECT_FALSE(browser_->CanGoForward());

  completions_.clear();
  browser_->GoBack();
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_EQ(title(), u"\"Other\"");
  ASSERT_TRUE(PumpMessagesUntil([&] { return browser_->CanGoForward(); }, 30s));

  completions_.clear();
  browser_->GoForward();
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_EQ(title(), u"\"Page\"");

  // A property of window lasts as long as its document, so its absence after Reload shows that the
  // page was really loaded again.
  browser_->ExecuteJavaScriptSync(u"window.marker = 1");
  completions_.clear();
  browser_->Reload();
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_EQ(completions_.front(), site_.Url("/page.html"));
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"typeof window.marker"), u"\"undefined\"") << "a fresh document";
  browser_->StopLoading();  // nothing loads: stopping changes nothing
  EXPECT_EQ(title(), u"\"Page\"");
}

TEST_F(ControlOnEngine, AMessageThePagePostsArrivesWithItsSource) {
  std::vector<TVuvWebBrowserWebMessageReceivedParams> messages;
  browser_->OnWebMessageReceived = [&](TObject*, TVuvWebBrowserWebMessageReceivedParams& Params) {
    messages.push_back(Params);
  };
  ASSERT_TRUE(Load(site_.Url("/page.html")));
  browser_->ExecuteJavaScript(u"window.chrome.webview.postMessage({kind: 'hello', n: [1, 2]})", {}, true);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !messages.empty(); }, 30s));
  EXPECT_EQ(runtime::ToUtf8(messages[0].Source), site_.Url("/page.html"));
  // The object arrives as compact JSON, with no spaces and its keys in the order the page wrote
  // them.
  EXPECT_EQ(messages[0].WebMessageAsJSON, uR"({"kind":"hello","n":[1,2]})");
  // A string arrives as JSON text, quotes and all.
  browser_->ExecuteJavaScript(u"window.chrome.webview.postMessage('say \"hi\"')", {}, true);
  ASSERT_TRUE(PumpMessagesUntil([&] { return messages.size() == 2; }, 30s));
  EXPECT_EQ(messages[1].WebMessageAsJSON, uR"("say \"hi\"")");
}

TEST_F(ControlOnEngine, StopLoadingEndsANavigationWaitingForItsPage) {
  ASSERT_TRUE(Load(site_.Url("/page.html")));
  completions_.clear();
  const auto start = std::chrono::steady_clock::now();
  browser_->Navigate(runtime::FromUtf8(site_.Url("/slow.html")));
  // Long enough for the request to leave, yet far below the 4 s the server takes to answer.
  PumpMessagesUntil([] { return false; }, 500ms);  // the request is on its way
  browser_->StopLoading();
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kSlowAnswer) << "ended by the stop, not by the answer";
  EXPECT_EQ(completions_.front(), site_.Url("/slow.html") + " failed");
  // A navigation stopped before its answer leaves the earlier document in place.
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"document.title"), u"\"Page\"");
}

TEST_F(ControlOnEngine, LoadFileShowsAFileWhosePathHasASpace) {
  // The process id keeps runs at the same time out of each other's folder.
  const std::string folder = "/tmp/vuv e2e " + std::to_string(getpid());
  runtime::ForceDirectories(runtime::FromUtf8(folder));
  // Unescaped in a URL, the # would start a fragment and cut the file name short.
  const std::string path = folder + "/page one#1.html";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the browser opens it.
  std::ofstream(path) << "<title>From a file</title><p>file</p>";
  completions_.clear();
  browser_->LoadFile(runtime::FromUtf8(path));
  ASSERT_TRUE(PumpMessagesUntil([&] { return !completions_.empty(); }, 30s));
  EXPECT_EQ(completions_.front(), "file:///tmp/vuv%20e2e%20" + std::to_string(getpid()) + "/page%20one%231.html");
  EXPECT_EQ(browser_->ExecuteJavaScriptSync(u"document.title"), u"\"From a file\"");
  runtime::DeleteFolderTree(runtime::FromUtf8(folder));
}

}  // namespace
