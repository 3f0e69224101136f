// The program's own start page with the real engine, in this process: served
// from the folder beside the program under its virtual host, it names the
// engine's version, its button's message reaches the window's title through
// the host bridge, and its link opens the second page.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/unit1.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "engine/public/webview2.h"
#include "runtime/text/ustring.h"
#include "tests/support/evaluate_script.h"
#include "tests/support/pump_messages.h"
#include "vcl/forms/application.h"

namespace {

using namespace std::chrono_literals;

class StartPage : public ::testing::Test {
 protected:
  void SetUp() override {
    TForm1::SetStartURL(u"");
    units_ = std::make_unique<TUnitScope>(WebBrowserUnits());
    ASSERT_TRUE(engine_host::LoaderLoaded) << "the loader library was not found next to the program";
    ASSERT_FALSE(TStartPage::Folder().empty()) << "the start page was not copied beside the program";
    Application()->Initialize();
    Application()->CreateForm(Form1);
    Form1->Show();
  }

  void TearDown() override {
    DoneApplication();
    Form1 = nullptr;
    units_.reset();
  }

  // The script's JSON in the page; empty until the view is there.
  std::string Evaluate(const std::u16string& script) {
    return EvaluateScript(static_cast<ICoreWebView2Controller*>(Form1->WebBrowser()->NativeBrowser()), script);
  }

  // Until the script yields `expected`, within a bound.
  ::testing::AssertionResult WaitFor(const std::u16string& script, const std::string& expected) {
    std::string last;
    const bool seen = PumpMessagesUntil(
        [&] {
          last = Evaluate(script);
          return last == expected;
        },
        30s);
    if (seen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "last seen: " << last;
  }

  std::unique_ptr<TUnitScope> units_;
};

TEST_F(StartPage, NamesTheEngineSendsThroughTheBridgeAndLinksToTheSecondPage) {
  ASSERT_TRUE(WaitFor(u"location.href + ' ' + document.title",
                      "\"https://vuv-browser.invalid/index.html VuvWebBrowser start page\""));
  ASSERT_FALSE(engine_host::AvailableBrowserVersion.empty());
  EXPECT_TRUE(WaitFor(u"document.getElementById('engine-version').textContent",
                      "\"" + runtime::ToUtf8(engine_host::AvailableBrowserVersion) + "\""));
  // Its styles come from the same folder.
  EXPECT_EQ(Evaluate(u"getComputedStyle(document.querySelector('h1')).color"), "\"rgb(27, 94, 154)\"");

  Evaluate(u"document.getElementById('send-message').click()");
  EXPECT_TRUE(PumpMessagesUntil([] { return Form1->GetCaption() == u"Hello from the start page"; }, 15s))
      << runtime::ToUtf8(Form1->GetCaption());
  EXPECT_EQ(Evaluate(u"location.href"), "\"https://vuv-browser.invalid/index.html\"") << "a message is no navigation";

  Evaluate(u"document.querySelector('a[href=\"about.html\"]').click()");
  EXPECT_TRUE(WaitFor(u"document.title", "\"About the start page\""));
}

}  // namespace
