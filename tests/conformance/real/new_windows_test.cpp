// Pages opening others on the real engine: NewWindowRequested with the
// address and whether a person's action started it; the host's answer
// decides where the page goes, and the browser's own page for the request
// never stays. A page's window.close() asks the host instead of closing.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

struct Request {
  std::string uri;
  bool userInitiated = false;
};

class NewWindows : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    engine_->Serve({"/opener.html", "Opener", "<a id=\"blank\" href=\"/second.html\" target=\"_blank\">second</a>", {}});
    engine_->Serve({"/second.html", "Second", "<p>second</p>", {}});
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/opener.html")));
  }

  // Records each request; `answer` decides what the host does with it.
  void Handle(std::function<void(ICoreWebView2NewWindowRequestedEventArgs*)> answer) {
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_NewWindowRequested(
                  MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
                      [this, answer](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                        Request request;
                        LPWSTR uri = nullptr;
                        args->get_Uri(&uri);
                        request.uri = Text(uri);
                        BOOL user = FALSE;
                        args->get_IsUserInitiated(&user);
                        request.userInitiated = user != FALSE;
                        requests_.push_back(request);
                        if (answer) answer(args);
                      })
                      .Get(),
                  &token),
              S_OK);
  }

  // Runs the script as the page's user would start it (with a gesture) or
  // as the page itself does.
  void RunInPage(const std::string& script, bool asUser) {
    const nlohmann::json params = {{"expression", script}, {"userGesture", asUser}};
    ASSERT_EQ(CallDevToolsMethod(webView_.Get(), u"Runtime.evaluate", params.dump()).rfind("failed:", 0),
              std::string::npos);
  }

  // The browser's pages: the addresses of every page target, or only of
  // those a page opened (the browser's own pages for the requests).
  std::vector<std::string> Pages(bool openedByPagesOnly = false) {
    const auto answer = nlohmann::json::parse(CallDevToolsMethod(webView_.Get(), u"Target.getTargets", "{}"),
                                              nullptr, false);
    std::vector<std::string> pages;
    for (const auto& info : answer.value("targetInfos", nlohmann::json::array())) {
      if (info.value("type", std::string()) != "page") continue;
      if (openedByPagesOnly && !info.contains("openerId")) continue;
      pages.push_back(info.value("url", std::string()));
    }
    return pages;
  }

  // Waits until the browser has exactly `count` pages; false after a while.
  bool PagesBecome(std::size_t count) {
    return PumpUntil([&] { return Pages().size() == count; }, std::chrono::seconds(10));
  }

  std::vector<Request> requests_;
};

TEST_F(NewWindows, EachWayOfOpeningRaisesTheEventWithItsAddressAndWhetherAPersonStartedIt) {
  Handle([](ICoreWebView2NewWindowRequestedEventArgs* args) { args->put_Handled(TRUE); });
  const std::size_t pagesBefore = Pages().size();
  struct Case {
    const char* script;
    bool asUser;
    const char* path;
  };
  const Case cases[] = {
      {"window.open('/second.html?script'); 1", true, "/second.html?script"},
      {"window.open('/second.html?unasked'); 1", false, "/second.html?unasked"},
      {"document.getElementById('blank').click(); 1", false, "/second.html"},
      {"(() => { const f = document.createElement('form'); f.method = 'post'; f.action = '/second.html?form';"
       " f.target = '_blank'; document.body.append(f); f.submit(); return 1; })()",
       true, "/second.html?form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::size_t before = requests_.size();
    RunInPage(c.script, c.asUser);
    ASSERT_TRUE(PumpUntil([&] { return requests_.size() > before; }, std::chrono::seconds(10)));
    EXPECT_EQ(requests_.back().uri, engine_->Url(c.path));
    EXPECT_EQ(requests_.back().userInitiated, c.asUser);
  }
  // Handled: the browser's pages for the requests are gone, the opener stays.
  EXPECT_TRUE(PagesBecome(pagesBefore)) << Pages().size() << " pages";
  EXPECT_EQ(Source(), engine_->Url("/opener.html"));
}

TEST_F(NewWindows, AViewTheHostGivesTakesThePage) {
  ComPtr<ICoreWebView2Controller> otherController = engine_->CreateController();
  ASSERT_TRUE(otherController);
  ComPtr<ICoreWebView2> other;
  ASSERT_EQ(otherController->get_CoreWebView2(other.ReleaseAndGetAddressOf()), S_OK);
  Handle([&](ICoreWebView2NewWindowRequestedEventArgs* args) { args->put_NewWindow(other.Get()); });
  const std::size_t pagesBefore = Pages().size();
  RunInPage("window.open('/second.html?taken'); 1", true);
  ASSERT_TRUE(PumpUntil(
      [&] {
        LPWSTR source = nullptr;
        other->get_Source(&source);
        return Text(source) == engine_->Url("/second.html?taken");
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(PumpUntil([&] { return Evaluate(other.Get(), "document.title") == "\"Second\""; },
                        std::chrono::seconds(10)));
  EXPECT_TRUE(PagesBecome(pagesBefore)) << Pages().size() << " pages";
  otherController->Close();
}

TEST_F(NewWindows, UnhandledTheEngineOpensWhatAPersonAskedForAndNothingElse) {
  Handle({});
  const std::size_t pagesBefore = Pages().size();
  RunInPage("window.open('/second.html?unasked'); 1", false);
  ASSERT_TRUE(PumpUntil([&] { return requests_.size() == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(PagesBecome(pagesBefore)) << "a page opened without a person's action stayed";

  RunInPage("window.open('/second.html?asked'); 1", true);
  // The browser's own page for the request goes; the engine's shows it.
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<std::string> pages = Pages();
        return pages.size() == pagesBefore + 1 && Pages(true).empty() &&
               std::find(pages.begin(), pages.end(), engine_->Url("/second.html?asked")) != pages.end();
      },
      std::chrono::seconds(10)))
      << "the engine's own window did not show the page";

  // The opener's end takes the engine's window with it.
  ComPtr<ICoreWebView2Controller> other = engine_->CreateController();
  ASSERT_TRUE(other);
  ComPtr<ICoreWebView2> watcher;
  ASSERT_EQ(other->get_CoreWebView2(watcher.ReleaseAndGetAddressOf()), S_OK);
  controller_->Close();
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::string answer = CallDevToolsMethod(watcher.Get(), u"Target.getTargets", "{}");
        return answer.find("second.html") == std::string::npos;
      },
      std::chrono::seconds(10)))
      << "the opened page outlived its opener";
  other->Close();
}

TEST_F(NewWindows, APagesWishToCloseGoesToTheHostAndThePageStays) {
  int requests = 0;
  EventRegistrationToken token;
  ASSERT_EQ(webView_->add_WindowCloseRequested(
                MakeHandler<ICoreWebView2WindowCloseRequestedEventHandler>([&](ICoreWebView2*, IUnknown*) { ++requests; })
                    .Get(),
                &token),
            S_OK);
  EXPECT_EQ(Evaluate(webView_.Get(), "window.close(); 'still here'"), "\"still here\"");
  ASSERT_TRUE(PumpUntil([&] { return requests == 1; }, std::chrono::seconds(10)));
  // A frame's close is not the page's.
  Evaluate(webView_.Get(),
           "const f = document.createElement('iframe'); f.src = '/second.html';"
           " f.onload = () => { f.contentWindow.close(); document.title = 'frame asked'; };"
           " document.body.append(f); 1");
  ASSERT_TRUE(PumpUntil([&] { return Title() == "frame asked"; }, std::chrono::seconds(10)));
  EXPECT_EQ(Evaluate(webView_.Get(), "1"), "1");
  EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace conformance
