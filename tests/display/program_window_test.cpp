// The program on a display: its main window shows the page it was given,
// follows resizes, and reports a missing engine loader in a dialog without
// ending.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "tests/display/display_fixture.h"
#include "tests/support/program_process.h"
#include "tests/support/local_site/local_site.h"
#include "tests/support/temp_folder.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_windows.h"

namespace {

// The program shows its window on the test's display, whatever the test's
// own environment says.
const ProgramLaunch kOnTheDisplay{.unset = {"VUV_HEADLESS"}};

// The main form's stored client size.
constexpr int kClientWidth = 635;
constexpr int kClientHeight = 430;

// Pixels of the whole screen within a small distance of `rgb`.
long ScreenPixelsNear(std::uint32_t rgb) {
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root);
  const int height = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!shot) return -1;
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
      const int dr = std::abs(p[0] - static_cast<int>((rgb >> 16) & 0xFF));
      const int dg = std::abs(p[1] - static_cast<int>((rgb >> 8) & 0xFF));
      const int db = std::abs(p[2] - static_cast<int>(rgb & 0xFF));
      if (dr <= 12 && dg <= 12 && db <= 12) ++count;
    }
  }
  g_object_unref(shot);
  return count;
}

// The main window, once it is on the screen; 0 if it never came.
Window MainWindow(std::chrono::seconds timeout) {
  Window found = 0;
  PumpMessagesUntil(
      [&] {
        const std::vector<Window> windows = XWindowsTitled("Form1");
        if (!windows.empty()) found = windows.back();
        return found != 0;
      },
      timeout);
  return found;
}

using ProgramWindow = DisplayTest;

TEST_F(ProgramWindow, ShowsTheGivenPageInItsWindowAndClosesOnTermination) {
  test_support::LocalSite site;
  site.Page("/colour.html", "<title>Colour</title><body style=\"margin:0;background:#3060d0\"></body>");
  ProgramProcess program(VUV_PROGRAM_PATH, {"--url", site.Url("/colour.html")}, kOnTheDisplay);
  ASSERT_TRUE(program.Started());
  // The control fills the client area: most of it in the page's colour shows
  // the page is painted there.
  const bool shown = PumpMessagesUntil(
      [] { return ScreenPixelsNear(0x3060d0) > long{kClientWidth} * kClientHeight / 2; }, std::chrono::seconds(40));
  EXPECT_TRUE(shown) << "the page's colour did not fill the program's window";
  EXPECT_EQ(program.Terminate(), 0) << "the program did not end cleanly on SIGTERM";
}

TEST_F(ProgramWindow, ThePageFollowsResizesOfTheWindow) {
  // The page tells the site its width whenever it has a new one, numbered:
  // requests sent close together may arrive in either order.
  std::mutex mutex;
  std::map<int, int> widths;  // by number
  test_support::LocalSite site([&](httplib::Server& server) {
    server.Get("/width", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      widths[std::atoi(request.get_param_value("n").c_str())] = std::atoi(request.get_param_value("w").c_str());
      response.set_content("", "text/plain");
    });
  });
  site.Page("/width.html",
            "<body><script>"
            "let told = 0;"
            "const tell = () => fetch('/width?w=' + window.innerWidth + '&n=' + ++told);"
            "tell(); window.addEventListener('resize', tell);"
            "</script></body>");
  const auto last = [&] {
    std::lock_guard lock(mutex);
    return widths.empty() ? -1 : widths.rbegin()->second;
  };
  const auto told = [&](int width) {
    return PumpMessagesUntil([&] { return last() == width; }, std::chrono::seconds(40));
  };

  ProgramProcess program(VUV_PROGRAM_PATH, {"--url", site.Url("/width.html")}, kOnTheDisplay);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(told(kClientWidth)) << "the page's first width was " << last();
  const Window window = MainWindow(std::chrono::seconds(5));
  ASSERT_NE(window, Window{0});

  for (const auto& [width, height] : {std::pair{900, 600}, std::pair{400, 300}}) {
    SCOPED_TRACE(width);
    XResize(window, width, height);
    EXPECT_TRUE(told(width)) << "after the resize the page's width is " << last();
  }
  EXPECT_EQ(program.Terminate(), 0);
}

TEST_F(ProgramWindow, AMissingLoaderIsReportedInADialogAndTheProgramGoesOn) {
  // The program alone in a folder: no loader beside it, none configured.
  TempFolder folder("vuv-no-loader-");
  const std::string program = folder.path() + "/vuv-browser";
  std::filesystem::copy_file(VUV_PROGRAM_PATH, program);
  ProgramProcess run(program, {"--url", "http://127.0.0.1:9/"}, kOnTheDisplay);
  ASSERT_TRUE(run.Started());

  // The message comes on each start of the engine: when the control gets its
  // parent and again when its window is created. Each dialog is closed as a
  // person closes it; the main window then shows.
  int dialogs = 0;
  for (; dialogs < 4; ++dialogs) {
    Window dialog = 0;
    const bool shown = PumpMessagesUntil(
        [&] {
          const std::vector<Window> found = XWindowsTitled("Information");
          if (!found.empty()) dialog = found.back();
          return dialog != 0;
        },
        std::chrono::seconds(dialogs == 0 ? 30 : 3));
    if (!shown) break;
    XAskToClose(dialog);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
          const std::vector<Window> open = XWindowsTitled("Information");
          return std::find(open.begin(), open.end(), dialog) == open.end();
        },
        std::chrono::seconds(10)))
        << "the dialog did not close";
  }
  EXPECT_GE(dialogs, 1) << "no dialog titled Information appeared";
  EXPECT_LE(dialogs, 2);
  EXPECT_NE(MainWindow(std::chrono::seconds(10)), Window{0}) << "the main window did not show";
  // Closing the dialog does not end the program.
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Terminate(), 0);
}

}  // namespace
