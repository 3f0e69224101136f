#pragma once
// Shared by the back end's tests: controls on forms with the web browser
// units started, the engine host pointed at the in-process fake engine, a
// window back end that keeps the message boxes shown, and a message pump
// that always ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/control/engine_messages.h"
#include "browser/control/web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "edge/win_web_browser.h"
#include "runtime/system/files.h"
#include "runtime/window/messages.h"
#include "tests/support/pump_messages.h"
#include "runtime/window/window_backend.h"
#include "tests/support/forwarding_window_backend.h"
#include "tests/support/fake_engine/engine.h"
#include "vcl/forms/form.h"
#include "vcl/system/units.h"

namespace edge_test {

// The headless back end, except that message boxes are kept (not printed)
// and the display's DPI is the test's.
class RecordingWindowBackend final : public ForwardingWindowBackend {
 public:
  UINT Dpi(HWND) override { return dpi; }
  int MessageBox(HWND, const String& text, const String&, UINT) override {
    messages.push_back(text);
    return IDOK;
  }
  UINT TrackPopupMenu(const std::vector<PopupMenuItem>&, POINT at, HWND) override {
    popupPoints.push_back(at);
    return 0;
  }

  std::vector<String> messages;
  std::vector<POINT> popupPoints;  // where each popup menu was shown
  UINT dpi = 96;
};

// Runs this thread's messages until `done` holds or the timeout passes. It is
// asked after each message, so a test can stop between two completions.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      if (done()) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WaitMessageTimeout(static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

// The names of the logged calls, oldest first; only those containing `part`.
inline std::vector<std::string> CallNames(const fake_engine::Engine& engine, std::string_view part = {}) {
  std::vector<std::string> names;
  for (const fake_engine::Call& call : engine.Calls()) {
    if (call.name.find(part) != std::string::npos) names.push_back(call.name);
  }
  return names;
}

// The call the back end starts its engine with, in the fake's log.
inline constexpr const char* kCreate = "CreateCoreWebView2EnvironmentWithOptions";

inline const String kMessageA = kMessageLoaderMissing;
inline const String kMessageB = kMessageEngineMissing;

// The version the host reports; the built-in page names it.
inline const String kHostVersion = u"7.7.7.7";

class EdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto installed = std::make_unique<RecordingWindowBackend>();
    window = installed.get();
    previousWindowBackend = runtime::SetWindowBackend(std::move(installed));
    ASSERT_NE(previousWindowBackend.get(), window) << "windows of another test are still open";
    PumpPending();

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    cacheRoot = runtime::IncludeTrailingPathDelimiter(runtime::GetTempPath()) + u"vuv-edge-" +
                runtime::FromUtf8(std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                                  std::to_string(getpid()));
    runtime::DeleteFolderTree(cacheRoot);

    ConfigureLoaderFolder();
    units.emplace(WebBrowserUnits());
    savedLoaded = engine_host::LoaderLoaded;
    savedCreate = engine_host::CreateEnvironmentWithOptions;
    savedVersion = engine_host::AvailableBrowserVersion;
    ConfigureHost();
  }

  void TearDown() override {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Free();
    owned.clear();
    // Completions still queued run now, while the fake's code is there.
    PumpPending();
    engine_host::LoaderLoaded = savedLoaded;
    engine_host::CreateEnvironmentWithOptions = savedCreate;
    engine_host::AvailableBrowserVersion = savedVersion;
    engine_host::SilentInitErrors = false;
    engine_host::BrowserExecutableFolder.clear();
    units.reset();
    PumpPending();
    runtime::DeleteFolderTree(cacheRoot);
    if (previousWindowBackend && previousWindowBackend.get() != window) {
      runtime::SetWindowBackend(std::move(previousWindowBackend));
    }
  }

  // Before the units start: where the loader library is looked for.
  virtual void ConfigureLoaderFolder() {}

  // After the units start: the in-process fake engine serves as the loader.
  virtual void ConfigureHost() {
    engine_host::LoaderLoaded = true;
    engine_host::CreateEnvironmentWithOptions = &fake_engine::CreateCoreWebView2EnvironmentWithOptions;
    engine_host::AvailableBrowserVersion = kHostVersion;
    engine_host::SilentInitErrors = false;
    engine_host::BrowserExecutableFolder.clear();
  }

  // A form freed at teardown; shown forms have their window.
  TForm* NewForm(bool show = true) {
    auto* form = new TForm(nullptr);
    owned.push_back(form);
    form->SetBounds(0, 0, 800, 600);
    if (show) form->Show();
    return form;
  }

  // A browser owned by `owner` (freed with it), its user data kept under this
  // test's folder. Not parented: the caller decides when Initialize runs.
  TVuvWebBrowser* NewBrowser(TComponent* owner, const String& cacheName = u"Profile") {
    auto* browser = new TVuvWebBrowser(owner);
    if (!owner) owned.push_back(browser);
    browser->SetCacheFolder(cacheRoot);
    browser->SetCacheFolderName(cacheName);
    return browser;
  }

  static TVuvWinWebBrowser* BackEndOf(TVuvCustomWebBrowser* browser) {
    return dynamic_cast<TVuvWinWebBrowser*>(browser->WebBrowser());
  }

  // Until the view is up and the start-up has finished.
  static bool WaitStarted(TVuvWinWebBrowser* backEnd) {
    return PumpUntil([&] {
      return backEnd->WebBrowserController() && backEnd->WebBrowserWebView2() && !backEnd->IsInitializing();
    });
  }

  // A browser on a shown form with its engine up.
  TVuvWebBrowser* StartedBrowser(TForm* form, const String& cacheName = u"Profile") {
    TVuvWebBrowser* browser = NewBrowser(form, cacheName);
    browser->SetBounds(10, 20, 400, 300);
    browser->SetParent(form);
    EXPECT_TRUE(WaitStarted(BackEndOf(browser))) << "the engine did not come up";
    return browser;
  }

  std::vector<std::string> Names(std::string_view part = {}) const { return CallNames(engine, part); }

  // Frees a form (or ownerless control) of this test before teardown.
  void FreeNow(TComponent* component) {
    std::erase(owned, component);
    component->Free();
  }

  fake_engine::Engine engine;
  RecordingWindowBackend* window = nullptr;
  std::unique_ptr<runtime::WindowBackend> previousWindowBackend;
  std::optional<TUnitScope> units;
  String cacheRoot;
  std::vector<TComponent*> owned;

 private:
  bool savedLoaded = false;
  CreateCoreWebView2EnvironmentWithOptionsFunc savedCreate = nullptr;
  String savedVersion;
};

// The registrations in the order the start-up makes them; the versioned three
// come last.
inline const std::vector<std::string> kUnversionedRegistrations = {
    "ICoreWebView2Controller::add_AcceleratorKeyPressed",
    "ICoreWebView2::add_NavigationStarting",
    "ICoreWebView2::add_NavigationCompleted",
    "ICoreWebView2Controller::add_GotFocus",
    "ICoreWebView2Controller::add_LostFocus",
    "ICoreWebView2::add_ContentLoading",
    "ICoreWebView2::add_ContainsFullScreenElementChanged",
    "ICoreWebView2::add_DocumentTitleChanged",
    "ICoreWebView2::add_FrameNavigationStarting",
    "ICoreWebView2::add_FrameNavigationCompleted",
    "ICoreWebView2::add_HistoryChanged",
    "ICoreWebView2::add_NewWindowRequested",
    "ICoreWebView2::add_PermissionRequested",
    "ICoreWebView2::add_ProcessFailed",
    "ICoreWebView2::add_ScriptDialogOpening",
    "ICoreWebView2::add_SourceChanged",
    "ICoreWebView2::add_WebMessageReceived",
    "ICoreWebView2::add_WebResourceRequested",
    "ICoreWebView2::add_WindowCloseRequested",
    "ICoreWebView2Controller::add_ZoomFactorChanged",
};

// One engine: which later web view version it lacks (none: it has all) and
// what the back end should then have made of it.
struct EngineVersionCase {
  const char* name;
  std::optional<GUID> lacked;
  std::int32_t version;
  std::vector<std::string> versionedEvents;  // "ICoreWebView2_2::DOMContentLoaded"-style, without add_/remove_
};

inline std::vector<EngineVersionCase> EngineVersionCases() {
  return {
      {"all versions", std::nullopt, 11,
       {"ICoreWebView2_2::DOMContentLoaded", "ICoreWebView2_4::DownloadStarting",
        "ICoreWebView2_11::ContextMenuRequested"}},
      {"without the eleventh", ICoreWebView2_11::IID, 4,
       {"ICoreWebView2_2::DOMContentLoaded", "ICoreWebView2_4::DownloadStarting"}},
      {"without the fourth (and later)", ICoreWebView2_4::IID, 2, {"ICoreWebView2_2::DOMContentLoaded"}},
      {"without the second (and later)", ICoreWebView2_2::IID, 1, {}},
  };
}

// "ICoreWebView2_2::DOMContentLoaded" -> "ICoreWebView2_2::add_DOMContentLoaded".
inline std::string WithVerb(const std::string& event, const char* verb) {
  const auto at = event.find("::");
  return event.substr(0, at + 2) + verb + event.substr(at + 2);
}

}  // namespace edge_test
