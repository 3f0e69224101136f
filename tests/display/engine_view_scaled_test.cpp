// The engine's view on a display that scales by 2 (run with GDK_SCALE=2):
// the page is laid out in the window's units and painted in the display's
// pixels, as frames or in a window of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/com/task_memory.h"
#include "runtime/window/native_windows.h"
#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_windows.h"

namespace {

// Width and height from a JPEG image's frame header; 0 x 0 when there is none.
std::pair<int, int> JpegSize(std::string_view bytes) {
  for (std::size_t i = 2; i + 9 < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {0, 0};
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    const auto length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
    if (marker >= 0xC0 && marker <= 0xC3) {
      const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
      return {(at(7) << 8) | at(8), (at(5) << 8) | at(6)};
    }
    i += 2 + static_cast<std::size_t>(length);
  }
  return {0, 0};
}

using EngineViewAtScale2 = EngineViewFrames;
using OwnWindowAtScale2 = EngineView;

TEST_F(EngineViewAtScale2, ThePageIsLaidOutInUnitsAndPaintedInDisplayPixels) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(gdk_window_get_scale_factor(window), 2) << "run with GDK_SCALE=2";
  EXPECT_EQ(GetDpiForWindow(host_), 192u);

  // The size the page is drawn at, from a screencast of the test's own on
  // its own DevTools session: the view's frames are the engine's.
  ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
  ASSERT_EQ(webView_->GetDevToolsProtocolEventReceiver(u"Page.screencastFrame", receiver.GetAddressOf()), S_OK);
  std::pair<int, int> frameSize{0, 0};
  EventRegistrationToken token;
  receiver->add_DevToolsProtocolEventReceived(
      MakeHandler<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
          [&](ICoreWebView2*, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
            LPWSTR json = nullptr;
            if (FAILED(args->get_ParameterObjectAsJson(&json)) || !json) return;
            const auto params = nlohmann::json::parse(runtime::ToUtf8(json), nullptr, false);
            CoTaskMemFree(json);
            if (!params.is_object()) return;
            // The next frame comes once this one is acknowledged.
            const std::u16string ack =
                runtime::FromUtf8(nlohmann::json{{"sessionId", params.value("sessionId", 0)}}.dump());
            webView_.As<ICoreWebView2_2>()->CallDevToolsProtocolMethod(u"Page.screencastFrameAck", ack.c_str(),
                                                                       nullptr);
            gsize length = 0;
            guchar* bytes = g_base64_decode(params.value("data", std::string()).c_str(), &length);
            frameSize = JpegSize(std::string_view(reinterpret_cast<const char*>(bytes), length));
            g_free(bytes);
          })
          .Get(),
      &token);

  site_.Page("/halves.html",
             "<body style=\"margin:0\"><div style=\"width:200px;height:300px;background:#2040c0\"></div></body>");
  ASSERT_TRUE(Navigate(site_.Url("/halves.html")));
  ASSERT_EQ(webView_.As<ICoreWebView2_2>()->CallDevToolsProtocolMethod(u"Page.startScreencast", u"{\"format\":\"jpeg\"}",
                                                                     nullptr),
            S_OK);
  EXPECT_EQ(Eval(u"[window.innerWidth, window.innerHeight, window.devicePixelRatio].join()"), "\"400,300,2\"");
  EXPECT_TRUE(WaitLong([&] { return frameSize == std::pair{800, 600}; }))
      << "frames come at " << frameSize.first << " x " << frameSize.second;
  // The page's left half (200 units) is blue, its right half the page's white.
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 100, 150), 0x2040c0); }))
      << std::hex << ColourAt(window, 100, 150);
  EXPECT_TRUE(Near(ColourAt(window, 300, 150), 0xffffff)) << std::hex << ColourAt(window, 300, 150);
  receiver->remove_DevToolsProtocolEventReceived(token);
}

TEST_F(OwnWindowAtScale2, ThePageIsLaidOutInUnitsAndItsWindowHasDisplayPixels) {
  GdkWindow* window = ShownTopLevel(host_);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(gdk_window_get_scale_factor(window), 2) << "run with GDK_SCALE=2";
  site_.Page("/halves.html",
             "<body style=\"margin:0\"><div style=\"width:200px;height:300px;background:#2040c0\"></div></body>");
  ASSERT_TRUE(Navigate(site_.Url("/halves.html")));
  EXPECT_EQ(Eval(u"[window.innerWidth, window.innerHeight, window.devicePixelRatio].join()"), "\"400,300,2\"");
  const std::uint64_t own = GetEmbeddedNativeWindow(View());
  ASSERT_NE(own, 0u);
  EXPECT_TRUE(WaitLong([&] { return XSizeOf(own) == std::pair{800, 600}; }))
      << "its window is " << XSizeOf(own).first << " x " << XSizeOf(own).second;
  EXPECT_TRUE(WaitLong([&] { return Near(ColourAt(window, 100, 150), 0x2040c0); }))
      << std::hex << ColourAt(window, 100, 150);
  EXPECT_TRUE(Near(ColourAt(window, 300, 150), 0xffffff)) << std::hex << ColourAt(window, 300, 150);
}

}  // namespace

