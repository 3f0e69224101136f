// The program on a display, used as a person uses it: a click into its page
// and keys typed through the X server, with the clipboard of another
// program, and a <select> list chosen from; on both ways of showing pages.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/display/display_fixture.h"
#include "tests/support/program_process.h"
#include "tests/support/local_site/local_site.h"
// Last: Xlib's macros would spoil the runtime's names.
#include "tests/display/x_clipboard.h"
#include "tests/display/x_input.h"
#include "tests/display/x_windows.h"

namespace {

// The page tells the site what it holds whenever that changes.
constexpr char kPage[] =
    "<body style=\"margin:0\">"
    "<input id=\"f\" style=\"width:600px;height:60px;font-size:30px\">"
    "<select id=\"s\" style=\"position:absolute;left:0;top:100px;width:200px;height:40px;font-size:20px\">"
    "<option>one</option><option>two</option><option>three</option></select>"
    "<script>"
    "const tell = () => fetch('/state?v=' + encodeURIComponent(document.getElementById('f').value + '|' +"
    "  document.getElementById('s').value + '|' + (document.activeElement.id || '')));"
    "for (const e of ['input', 'change', 'focusin']) document.addEventListener(e, tell);"
    "tell();"
    "</script></body>";

class ProgramInput : public DisplayTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    site_.Page("/input.html", kPage);
    ProgramLaunch launch{.unset = {"VUV_HEADLESS"}};
    if (!GetParam()) launch.set.emplace_back("VUV_BROWSER_WINDOWS", "0");
    program_ = std::make_unique<ProgramProcess>(VUV_PROGRAM_PATH, std::vector<std::string>{"--url", site_.Url("/input.html")},
                                                launch);
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(Told([](const std::string& state) { return !state.empty(); })) << "the page never loaded";
  }

  void TearDown() override {
    if (program_) {
      EXPECT_EQ(program_->Terminate(), 0);
    }
    DisplayTest::TearDown();
  }

  // Waits until the page's last report passes the check.
  bool Told(const std::function<bool(const std::string&)>& check) {
    return PumpMessagesUntil([&] { return check(Last()); }, std::chrono::seconds(40));
  }

  std::string Last() {
    std::lock_guard lock(mutex_);
    return states_.empty() ? std::string() : states_.back();
  }

  // Where a point of the page is on the screen: the page fills the client area.
  static POINT OnScreen(Window window, POINT client) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(TestXDisplay(), window, DefaultRootWindow(TestXDisplay()), client.x, client.y, &x, &y, &child);
    return POINT{x, y};
  }

  // The main window once it shows, found below a window manager's frame too.
  static Window MainWindow() {
    Window found = 0;
    PumpMessagesUntil(
        [&] {
          XErrorsIgnored ignored;
          found = FindBelowRoot("Form1");
          return found != 0;
        },
        std::chrono::seconds(20));
    return found;
  }

  static Window FindBelowRoot(const std::string& title, Window parent = 0, int depth = 3) {
    Display* display = TestXDisplay();
    if (parent == 0) parent = DefaultRootWindow(display);
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = count; i > 0 && found == 0; --i) {
      if (XWindowTitle(children[i - 1]) == title) found = children[i - 1];
    }
    for (unsigned int i = count; i > 0 && found == 0 && depth > 1; --i) {
      found = FindBelowRoot(title, children[i - 1], depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  std::mutex mutex_;
  std::vector<std::string> states_;
  test_support::LocalSite site_{[this](httplib::Server& server) {
    server.Get("/state", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      states_.push_back(request.get_param_value("v"));
      response.set_content("", "text/plain");
    });
  }};
  std::unique_ptr<ProgramProcess> program_;
  XTypist keys_;
};

std::string Field(const std::string& state) { return state.substr(0, state.find('|')); }

TEST_P(ProgramInput, TypedTextAndTheClipboardReachTheField) {
  const Window window = MainWindow();
  ASSERT_NE(window, Window{0});
  // Clicked until the field has the focus, as a person clicks again when the
  // page was not ready for the first.
  const POINT field = OnScreen(window, POINT{300, 30});
  bool focused = false;
  for (int click = 0; click < 10 && !focused; ++click) {
    XClickAt(field.x, field.y);
    focused = PumpMessagesUntil([&] { return Last().ends_with("|f"); }, std::chrono::seconds(4));
  }
  ASSERT_TRUE(focused) << Last();

  keys_.Type("h\u00e9llo \u0436\U0001F600");
  EXPECT_TRUE(Told([](const std::string& state) { return Field(state) == "h\u00e9llo \u0436\U0001F600"; }))
      << Last();

  OtherClipboard other;
  ASSERT_TRUE(other.Started());
  other.Offer(" pasted");
  keys_.Tap(XK_v, {XK_Control_L});
  EXPECT_TRUE(Told([](const std::string& state) { return Field(state).ends_with(" pasted"); })) << Last();
  keys_.Tap(XK_a, {XK_Control_L});
  keys_.Tap(XK_c, {XK_Control_L});
  std::string read;
  EXPECT_TRUE(PumpMessagesUntil([&] { return (read = other.Read()) == Field(Last()); }, std::chrono::seconds(20)))
      << read;
}

TEST_P(ProgramInput, ASelectListOpensAndAnOptionIsChosenWithTheMouse) {
  if (!GetParam()) GTEST_SKIP() << "a page shown as frames has no list windows";
  const Window window = MainWindow();
  ASSERT_NE(window, Window{0});
  const std::vector<Window> before = XWindowsOnScreen();
  // Clicked again, as a person does, when the page was not ready for the first.
  const POINT select = OnScreen(window, POINT{100, 120});
  std::vector<Window> opened;
  for (int click = 0; click < 5 && opened.empty(); ++click) {
    XClickAt(select.x, select.y);
    PumpMessagesUntil([&] { return !(opened = XWindowsOpenedSince(before)).empty(); }, std::chrono::seconds(4));
  }
  ASSERT_FALSE(opened.empty()) << "no list opened";
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  // The last of three options: in the list's last third.
  const XRectangle list = XScreenBoundsOf(opened.back());
  XClickAt(list.x + list.width / 2, list.y + list.height * 5 / 6);
  EXPECT_TRUE(Told([](const std::string& state) { return state.find("|three|") != std::string::npos; })) << Last();
  EXPECT_TRUE(PumpMessagesUntil([&] { return XWindowsOpenedSince(before).empty(); }, std::chrono::seconds(10)))
      << "the list stayed open";
}

TEST_P(ProgramInput, ARightClickOpensThePagesMenuWhoseReloadReloads) {
  const Window window = MainWindow();
  ASSERT_NE(window, Window{0});
  const POINT page = OnScreen(window, POINT{400, 300});
  const auto reports = [this] {
    std::lock_guard lock(mutex_);
    return states_.size();
  };
  // Escape closes it; clicked again, as a person does, when the page was not
  // ready for the first.
  std::vector<Window> before = XWindowsOnScreen();
  std::vector<Window> opened;
  for (int click = 0; click < 5 && opened.empty(); ++click) {
    XClickAt(page.x, page.y, 3);
    PumpMessagesUntil([&] { return !(opened = XWindowsOpenedSince(before)).empty(); }, std::chrono::seconds(4));
  }
  ASSERT_EQ(opened.size(), 1u) << "one menu, the engine's, and none of the browser's own";
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  keys_.Tap(XK_Escape);
  EXPECT_TRUE(PumpMessagesUntil([&] { return XWindowsOpenedSince(before).empty(); }, std::chrono::seconds(10)))
      << "the menu stayed open";

  // Reload is the first item that can be picked; the page reports again.
  const std::size_t loaded = reports();
  XClickAt(page.x, page.y, 3);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !XWindowsOpenedSince(before).empty(); }, std::chrono::seconds(10)));
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  keys_.Tap(XK_Down);
  keys_.Tap(XK_Return);
  EXPECT_TRUE(PumpMessagesUntil([&] { return reports() > loaded; }, std::chrono::seconds(20))) << "no reload";
  EXPECT_TRUE(PumpMessagesUntil([&] { return XWindowsOpenedSince(before).empty(); }, std::chrono::seconds(10)));
}

// Xlib's Bool macro rules out ::testing::Bool().
INSTANTIATE_TEST_SUITE_P(BothWays, ProgramInput, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "PageWindow" : "Frames"; });

}  // namespace
