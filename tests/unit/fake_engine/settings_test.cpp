// Values the host puts read back as the engine would give them: any non-zero
// BOOL as TRUE, the defaults a fresh view starts with.

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/fake_engine/engine.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using testing::Take;

// Runs each setting through the same steps: default, FALSE, then a non-zero value other than TRUE.
// A new BOOL setting that is on by default needs only a put and get pair in the table.
TEST(FakeEngineSettings, BooleansPutAsAnyNonZeroReadBackAsTrue) {
  Engine engine;
  auto controller = engine.MakeController();
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(controller->webView->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
  struct Case {
    const char* what;
    std::function<HRESULT(BOOL)> put;
    std::function<HRESULT(BOOL*)> get;
  };
  const Case cases[] = {
      {"IsVisible", [&](BOOL v) { return controller->put_IsVisible(v); },
       [&](BOOL* v) { return controller->get_IsVisible(v); }},
      {"AllowExternalDrop", [&](BOOL v) { return controller->put_AllowExternalDrop(v); },
       [&](BOOL* v) { return controller->get_AllowExternalDrop(v); }},
      {"AreDevToolsEnabled", [&](BOOL v) { return settings->put_AreDevToolsEnabled(v); },
       [&](BOOL* v) { return settings->get_AreDevToolsEnabled(v); }},
      {"IsScriptEnabled", [&](BOOL v) { return settings->put_IsScriptEnabled(v); },
       [&](BOOL* v) { return settings->get_IsScriptEnabled(v); }},
      {"AreDefaultContextMenusEnabled", [&](BOOL v) { return settings->put_AreDefaultContextMenusEnabled(v); },
       [&](BOOL* v) { return settings->get_AreDefaultContextMenusEnabled(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 7 is neither TRUE nor FALSE, so a getter that returns S_OK without writing the value fails
    // the next check.
    BOOL value = 7;
    ASSERT_EQ(c.get(&value), S_OK);
    EXPECT_EQ(value, TRUE) << "on by default";
    ASSERT_EQ(c.put(FALSE), S_OK);
    ASSERT_EQ(c.get(&value), S_OK);
    EXPECT_EQ(value, FALSE);
    // -1 is non-zero but not TRUE, which is 1. A setter that stored it as given would read back
    // -1.
    ASSERT_EQ(c.put(-1), S_OK);
    ASSERT_EQ(c.get(&value), S_OK);
    EXPECT_EQ(value, TRUE);
  }
}

TEST(FakeEngineSettings, TheUserAgentStartsAsTheBrowsersAndTakesTheHosts) {
  Engine engine;
  // Takes a smart pointer to the settings alone; the controller pointer is a temporary that ends
  // with this statement.
  auto settings = engine.MakeController()->webView->settings;
  ComPtr<ICoreWebView2Settings> base(settings.Get());
  auto second = base.As<ICoreWebView2Settings2>();
  ASSERT_TRUE(second);
  LPWSTR text = nullptr;
  ASSERT_EQ(second->get_UserAgent(&text), S_OK);
  EXPECT_EQ(Take(text), kDefaultUserAgent);
  ASSERT_EQ(second->put_UserAgent(u"Test/1.0"), S_OK);
  ASSERT_EQ(second->get_UserAgent(&text), S_OK);
  EXPECT_EQ(Take(text), "Test/1.0");

  // From here the query for the newer interface fails, so As gives an empty pointer. The pointer
  // in second was obtained earlier and is not affected.
  engine.FailQueryInterface(ICoreWebView2Settings2::IID);
  EXPECT_FALSE(base.As<ICoreWebView2Settings2>()) << "an engine without the user agent setting";
}

}  // namespace
}  // namespace fake_engine
