// The developer tools on a display: while they are switched off the call to
// open them is refused; where the view paints frames there is no window to
// open them in.

#include <string>

#include "engine/loader/devtools_window.h"
#include "tests/display/engine_view_fixture.h"

namespace {

class DevToolsSwitch : public EngineView {
 protected:
  void Switch(bool on) {
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(settings->put_AreDevToolsEnabled(on ? TRUE : FALSE), S_OK);
  }
};

TEST_F(DevToolsSwitch, SwitchedOffTheCallIsRefused) {
  site_.Page("/page.html", "<title>Page</title>");
  ASSERT_TRUE(Navigate(site_.Url("/page.html")));
  Switch(false);
  EXPECT_EQ(webView_->OpenDevToolsWindow(), engine::loader::kDevToolsDisabled);
  Switch(true);
  EXPECT_EQ(webView_->OpenDevToolsWindow(), S_OK);
}

TEST_F(EngineViewFrames, TheDeveloperToolsNeedTheBrowsersOwnWindows) {
  EXPECT_EQ(webView_->OpenDevToolsWindow(), engine::loader::kNoToolWindows);
}

}  // namespace
