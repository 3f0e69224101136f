// The program on a display: its main window shows the page it was given.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/display/display_fixture.h"
#include "tests/support/local_site/local_site.h"

namespace {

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

using ProgramWindow = DisplayTest;

TEST_F(ProgramWindow, ShowsTheGivenPageInItsWindowAndClosesOnTermination) {
  test_support::LocalSite site;
  site.Page("/colour.html", "<title>Colour</title><body style=\"margin:0;background:#3060d0\"></body>");
  const std::string url = site.Url("/colour.html");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("VUV_HEADLESS");
    execl(VUV_PROGRAM_PATH, VUV_PROGRAM_PATH, "--url", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window's client area is 635 x 430 and the control fills it: most of
  // that area in the page's colour shows the page is painted there.
  const bool shown = PumpMessagesUntil([] { return ScreenPixelsNear(0x3060d0) > 635L * 430 / 2; },
                                       std::chrono::seconds(40));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 200 && done == 0; ++waited) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(shown) << "the page's colour did not fill the program's window";
  ASSERT_NE(done, 0) << "the program did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
