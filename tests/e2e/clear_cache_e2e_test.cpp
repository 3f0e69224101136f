// ClearCache under a running browser, with the real engine: the browser
// clears its cookies and the page's storage itself, keeps its profile and
// goes on showing pages.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/unit1.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "edge/win_web_browser.h"
#include "engine/public/webview2.h"
#include "runtime/system/files.h"
#include "runtime/text/ustring.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/evaluate_script.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"

namespace {

using namespace std::chrono_literals;

// The fixture shows the program's main form on a locally served page; the test stores a cookie and
// a localStorage entry there, calls ClearCache and polls the page until neither can be read.
// Evaluate runs each script through the form's native controller, and WaitFor repeats one until
// its JSON answer matches. SetUp sets the start address before the form is created, and TearDown
// closes the application before it releases the units.
class ClearCacheRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Page("/page.html", "<title>Stored</title>");
    TForm1::SetStartURL(runtime::FromUtf8(site_.Url("/page.html")));
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    ASSERT_TRUE(engine_host::LoaderLoaded);
    Application()->Initialize();
    Application()->CreateForm(Form1);
    Form1->Show();
  }

  void TearDown() override {
    DoneApplication();
    Form1 = nullptr;
    units_.reset();
    TForm1::SetStartURL(u"");
  }

  std::string Evaluate(const std::u16string& script) {
    return EvaluateScript(static_cast<ICoreWebView2Controller*>(Form1->WebBrowser()->NativeBrowser()), script);
  }

  // `expected` is JSON text, so a string carries its own quotes. The script runs afresh on each
  // poll and must bear repeating.
  bool WaitFor(const std::u16string& script, const std::string& expected) {
    return PumpMessagesUntil([&] { return Evaluate(script) == expected; }, 30s);
  }

  test_support::LocalSite site_;
  std::unique_ptr<TUnitScope> units_;
};

TEST_F(ClearCacheRunning, ClearsThroughTheBrowserAndKeepsItRunning) {
  ASSERT_TRUE(WaitFor(u"document.title", "\"Stored\""));
  ASSERT_EQ(Evaluate(u"document.cookie = 'kept=1; max-age=3600'; localStorage.setItem('k', 'v');"
                     u" document.cookie + ' ' + localStorage.getItem('k')"),
            "\"kept=1 v\"");
  auto* backEnd = dynamic_cast<TVuvWinWebBrowser*>(Form1->WebBrowser()->WebBrowser());
  ASSERT_NE(backEnd, nullptr);
  const String folder = backEnd->FullCacheFolderName();
  ASSERT_FALSE(folder.empty());

  Form1->WebBrowser()->ClearCache();

  // With both gone, an empty document.cookie, the space and getItem's null joined as text make "
  // null"; before the clearing the same expression gave "kept=1 v".
  EXPECT_TRUE(WaitFor(u"document.cookie + ' ' + localStorage.getItem('k')", "\" null\""));
  EXPECT_TRUE(runtime::DirectoryExists(folder)) << "the running browser's profile was deleted";
  Evaluate(u"location.reload()");
  EXPECT_TRUE(WaitFor(u"document.title + ' ' + document.readyState", "\"Stored complete\""))
      << "the browser no longer shows pages";
}

}  // namespace
