// The engine's tool windows without a display: there is no window to show,
// and both calls say so.

#include "engine/loader/devtools_window.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

using ToolWindows = OnAPage;

TEST_F(ToolWindows, HeadlessTheCallsFailClearly) {
  EXPECT_EQ(webView_->OpenDevToolsWindow(), engine::loader::kNoToolWindows);
  auto view6 = ComPtr<ICoreWebView2>(webView_).As<ICoreWebView2_6>();
  ASSERT_TRUE(view6);
  EXPECT_EQ(view6->OpenTaskManagerWindow(), engine::loader::kNoToolWindows);
  // The page carries on.
  EXPECT_EQ(Evaluate(webView_.Get(), "document.title"), "\"Page\"");
}

}  // namespace
}  // namespace conformance
