#pragma once
// The engine's view on a display: an environment and a controller in a host
// window of the test's own, with the real loader library and browser.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>

#include "engine/devtools/browser_locator.h"
#include "engine/public/loader.h"
#include "engine/public/webview2.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"
#include "tests/display/display_fixture.h"
#include "tests/support/evaluate_script.h"
#include "tests/support/local_site/local_site.h"
#include "engine/support/make_handler.h"
#include "tests/support/temp_folder.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_input.h"

inline constexpr HRESULT kPending = static_cast<HRESULT>(0x7FFFFFFF);

// The colour of one pixel of a top-level window, 0xRRGGBB.
inline std::uint32_t ColourAt(GdkWindow* window, int x, int y) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
  if (!pixbuf) return 0xFFFFFFFF;
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
  const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  g_object_unref(pixbuf);
  return colour;
}

// Within what JPEG coding leaves of a flat colour.
inline bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
  }
  return true;
}

// Frames take their time on a loaded machine; a wait ends as soon as it holds.
inline bool WaitLong(const std::function<bool()>& done) { return PumpMessagesUntil(done, std::chrono::seconds(30)); }

class EngineView : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    site_.Page("/green.html", "<body style=\"margin:0;background:#20a040\"></body>");
    HMODULE library = LoadLibraryW(runtime::FromUtf8(VUV_LOADER_PATH).c_str());
    ASSERT_NE(library, HMODULE{}) << "no loader library";
    auto create = reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunc>(
        GetProcAddress(library, kCreateCoreWebView2EnvironmentWithOptionsExport));
    ASSERT_NE(create, nullptr);
    HRESULT result = kPending;
    const std::u16string folder = runtime::FromUtf8(profile_.path());
    const std::u16string browser = BrowserFolder();
    ASSERT_EQ(create(browser.empty() ? nullptr : browser.c_str(), folder.c_str(), nullptr,
                     MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                         [&](HRESULT error, ICoreWebView2Environment* environment) {
                           result = error;
                           environment_ = ComPtr<ICoreWebView2Environment>(environment);
                         })
                         .Get()),
              S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return result != kPending; }, std::chrono::seconds(30)));
    ASSERT_EQ(result, S_OK);

    host_ = Create(0, RECT{40, 40, 440, 340});
    result = kPending;
    environment_->CreateCoreWebView2Controller(
        host_, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   [&](HRESULT error, ICoreWebView2Controller* controller) {
                     result = error;
                     controller_ = ComPtr<ICoreWebView2Controller>(controller);
                   })
                   .Get());
    ASSERT_TRUE(PumpMessagesUntil([&] { return result != kPending; }, std::chrono::seconds(30)));
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(controller_->put_Bounds(RECT{0, 0, 400, 300}), S_OK);
    controller_->get_CoreWebView2(webView_.ReleaseAndGetAddressOf());
  }

  void TearDown() override {
    if (controller_) controller_->Close();
    webView_.Reset();
    controller_.Reset();
    environment_.Reset();
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
    DisplayTest::TearDown();
  }

  bool Navigate(const std::string& url) {
    bool done = false;
    EventRegistrationToken token;
    webView_->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                          [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                            done = true;
                                          })
                                          .Get(),
                                      &token);
    const std::u16string address = runtime::FromUtf8(url);
    webView_->Navigate(address.c_str());
    const bool ended = PumpMessagesUntil([&] { return done; }, std::chrono::seconds(20));
    webView_->remove_NavigationCompleted(token);
    return ended;
  }

  // The script's result as JSON text; empty when it never completed within
  // `timeout`.
  std::string Eval(const std::u16string& script, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return EvaluateScript(controller_.Get(), script, timeout);
  }

  // The engine's view window inside the host.
  HWND View() {
    const std::vector<HWND> children = GetChildWindows(host_);
    return children.size() == 1 ? children[0] : 0;
  }

  // A left click at a point of the view, through the X server.
  void ClickView(POINT point) {
    ClientToScreen(View(), &point);
    XClickAt(point.x, point.y);
  }

  // The browser to drive; empty: the one the display prefers.
  virtual std::u16string BrowserFolder() const { return {}; }

  test_support::LocalSite site_;
  TempFolder profile_{"vuv-display-"};
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webView_;
  HWND host_ = 0;
};

// The view showing the page's frames, as it does with a browser that draws
// only off screen (the headless shell, given as the browser to use).
class EngineViewFrames : public EngineView {
 protected:
  std::u16string BrowserFolder() const override {
    const auto shell = engine::devtools::FindBrowserExecutable({}, engine::devtools::BrowserPreference::kHeadless);
    return shell ? runtime::FromUtf8(*shell) : std::u16string();
  }
};
