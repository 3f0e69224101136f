// Another program's top-level window shown as a window's content: found by
// its title, laid over the client area at its size, hidden with it, let go
// where it stood, and never in the way of the pointer. The other program is
// played by a second connection to the display, as a browser has its own.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/window/native_windows.h"
#include "tests/display/display_fixture.h"

#include "tests/display/x_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace {

// XTest and the shape extension come with the display's client libraries but
// are not linked into the tests: looked up when needed, they may be missing.
template <typename Function>
Function* XFunction(const char* library, const char* name) {
  // The library is left open because the returned pointer leads into it. Asking again for the same
  // library gives the same handle.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return handle ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

// The input shape's rectangles; -1 when the shape cannot be asked.
int InputShapeRectangles(Display* display, Window window, XRectangle* first = nullptr) {
  // decltype needs just the declaration from the header, so naming the function here doesn't make
  // the linker look for it.
  auto* get = XFunction<decltype(XShapeGetRectangles)>("libXext.so.6", "XShapeGetRectangles");
  if (!get) return -1;
  int count = 0;
  int ordering = 0;
  // A count of 0 means that the window takes no pointer input at all. A window whose input shape
  // was never set reports one rectangle, the whole window.
  XRectangle* rectangles = get(display, window, ShapeInput, &count, &ordering);
  if (rectangles && first && count > 0) *first = rectangles[0];
  if (rectangles) XFree(rectangles);
  return count;
}

// The other program's window as that program sees it.
struct Seen {
  // Set once both the attributes and the parent could be read; while it is false the other members
  // mean nothing.
  bool alive = false;
  Window parent = 0;
  // Counted from the parent, as X does: 0,0 for a window that fills its host, a place on the
  // screen for one on the root.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int mapState = IsUnmapped;
  bool markedHidden = false;
};

std::string Hex(unsigned long id) {
  std::ostringstream out;
  out << "0x" << std::hex << id;
  return out.str();
}

std::string Describe(const Seen& seen) {
  if (!seen.alive) return "gone";
  std::ostringstream out;
  // Indexed by the map state, so the order must follow X's values: IsUnmapped is 0, IsUnviewable
  // 1, IsViewable 2.
  static constexpr const char* kMapStates[] = {"unmapped", "unviewable", "viewable"};
  out << "in " << Hex(seen.parent) << " at " << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height
      << ", " << kMapStates[seen.mapState] << (seen.markedHidden ? ", marked hidden" : "");
  return out.str();
}

// Errors about a window that is gone are an answer here, not a fault.
class OwnErrorsIgnored {
 public:
  // Xlib has one error handler for the whole process, whatever the connection, and its default one
  // ends the program. The plus turns the lambda into the plain function pointer Xlib wants.
  OwnErrorsIgnored() : previous_(XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; })) {}
  // An error that arrives after this goes to the previous handler, so the requests covered must
  // have had their answer by then.
  ~OwnErrorsIgnored() { XSetErrorHandler(previous_); }
  // A copy would put the previous handler back while the first object still counts on its own.
  OwnErrorsIgnored(const OwnErrorsIgnored&) = delete;
  OwnErrorsIgnored& operator=(const OwnErrorsIgnored&) = delete;

 private:
  XErrorHandler previous_;
};

// Which of the two title properties the program sets.
enum class Names { kBoth, kLegacyOnly, kUtf8Only };

// The other program: its own connection and one plain top-level window. It
// takes the pointer's buttons in that window, as a browser does, so a click
// that reaches it does not reach the window it is shown in.
class OtherProgram {
 public:
  OtherProgram(const std::string& title, int x, int y, int width, int height, Names names)
      : display_(XOpenDisplay(nullptr)) {
    // Without a connection window_ stays 0, and Started tells the test so.
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0x3060A0);
    if (names != Names::kUtf8Only) XStoreName(display_, window_, title.c_str());
    if (names != Names::kLegacyOnly) {
      // Format 8 means plain bytes, counted by the title's size, so no terminating zero is stored.
      // The text is taken to be UTF-8 already.
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                      XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    }
    XSelectInput(display_, window_, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(display_, window_);
    // Waits until the server has worked through the requests. The runtime looks from another
    // connection and might otherwise not find the window or its title yet.
    XSync(display_, False);
  }
  ~OtherProgram() { End(); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool Started() const { return display_ && window_; }
  std::uint64_t Id() const { return window_; }
  Window Root() const { return display_ ? DefaultRootWindow(display_) : 0; }

  // Asks the server afresh through the program's own connection, so the answer doesn't depend on
  // what the runtime believes. A closed connection or a window that is gone gives a Seen that is
  // not alive.
  Seen Look() const {
    Seen seen;
    if (!display_) return seen;
    OwnErrorsIgnored ignored;
    XWindowAttributes attributes;
    // Waits for the server's reply, so an error about a missing window arrives while it is still
    // ignored; the call then returns 0. The same goes for XQueryTree.
    if (!XGetWindowAttributes(display_, window_, &attributes)) return seen;
    Window root = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The parent is what is wanted here, but Xlib also allocates the list of children, which has
    // to be freed.
    if (!XQueryTree(display_, window_, &root, &seen.parent, &children, &count)) return seen;
    if (children) XFree(children);
    seen.alive = true;
    seen.x = attributes.x;
    seen.y = attributes.y;
    seen.width = attributes.width;
    seen.height = attributes.height;
    seen.mapState = attributes.map_state;
    seen.markedHidden = MarkedHidden();
    return seen;
  }

  // The program places its window itself, as it may at any moment.
  void MoveResize(int x, int y, int width, int height) {
    // The place counts from the current parent: once the window is embedded, 25,35 lies inside the
    // host's client area, not on the screen.
    XMoveResizeWindow(display_, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }

  void DestroyItsWindow() {
    // window_ keeps its value, so Id still names the destroyed window and Look can find out that
    // it is gone.
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

  // Closing the connection takes the program's windows with it.
  void End() {
    if (display_) XCloseDisplay(display_);
    // Makes a second End harmless, as the destructor calls it again after a test has ended the
    // program, and lets Look answer without a connection.
    display_ = nullptr;
  }

  // Whether pointer buttons reached the window, since last asked.
  bool TookButtons() {
    // Brings in the events the server has already sent; the checks below look through the queue
    // without waiting.
    XSync(display_, False);
    bool took = false;
    XEvent event;
    // Takes out presses and releases until none is left, so the next call answers for later ones
    // alone.
    while (XCheckTypedWindowEvent(display_, window_, ButtonPress, &event) ||
           XCheckTypedWindowEvent(display_, window_, ButtonRelease, &event)) {
      took = true;
    }
    return took;
  }

  int InputRectangles(XRectangle* first = nullptr) const { return InputShapeRectangles(display_, window_, first); }

 private:
  bool MarkedHidden() const {
    const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool marked = false;
    // A window without the property still gives Success, but with no data and format 0, and so
    // counts as not marked. The 64 is the most entries read.
    if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      // Xlib hands out items of format 32 as longs, 8 bytes each on 64-bit Linux, so reading them
      // as 32-bit values would go wrong.
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) marked = marked || atoms[i] == hidden;
    }
    if (data) XFree(data);
    return marked;
  }

  Display* display_;
  Window window_ = 0;
};

// The X window of a client area, where another program's window sits; 0
// while it has none.
Window HostOf(HWND hwnd) {
  GtkWidget* area = runtime::GtkClientWidget(hwnd);
  // An unrealized widget has no windows yet, and this can change with time; so the host is looked
  // up for each check instead of being kept.
  if (!area || !gtk_widget_get_realized(area)) return 0;
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(area));
  // Asked first because GDK_WINDOW_XID tries to give a window without an X window one of its own,
  // and the check would then change what it looks at.
  return bin && gdk_window_has_native(bin) ? GDK_WINDOW_XID(bin) : 0;
}

// A client area's size in display pixels.
std::pair<int, int> DisplaySize(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // The client rectangle is in units before scaling while X counts display pixels: 300 by 200 at
  // scale 2 is 600 by 400.
  const int scale = gtk_widget_get_scale_factor(runtime::GtkClientWidget(hwnd));
  return {client.Width() * scale, client.Height() * scale};
}

// In hwnd's client area, filling it, on the screen.
::testing::AssertionResult ShownIn(const OtherProgram& other, HWND hwnd) {
  const Seen seen = other.Look();
  const Window host = HostOf(hwnd);
  const auto [width, height] = DisplaySize(hwnd);
  // IsViewable also needs the ancestors to be mapped, so a window mapped inside a hidden host
  // doesn't pass.
  if (seen.alive && host != 0 && seen.parent == host && seen.x == 0 && seen.y == 0 && seen.width == width &&
      seen.height == height && seen.mapState == IsViewable && !seen.markedHidden) {
    return ::testing::AssertionSuccess();
  }
  // Tells the two failures apart: a client area GTK hasn't laid out yet, or one that is right with
  // the other window lagging behind.
  GtkAllocation allocation{};
  gtk_widget_get_allocation(runtime::GtkClientWidget(hwnd), &allocation);
  return ::testing::AssertionFailure() << Describe(seen) << "; wanted viewable in " << Hex(host) << " at 0,0 " << width
                                       << "x" << height << " (the client area is allocated " << allocation.width << "x"
                                       << allocation.height << ")";
}

// In hwnd's client area, unmapped and marked hidden.
::testing::AssertionResult HiddenIn(const OtherProgram& other, HWND hwnd) {
  const Seen seen = other.Look();
  const Window host = HostOf(hwnd);
  // The host has to exist even while hidden, so the client area must stay realized. The size isn't
  // compared; a change made while hidden shows once the window is shown again.
  if (seen.alive && host != 0 && seen.parent == host && seen.mapState == IsUnmapped && seen.markedHidden) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << Describe(seen) << "; wanted unmapped and marked hidden in " << Hex(host);
}

// Back on the root window where it stood, unmapped, alive.
::testing::AssertionResult LetGoAt(const OtherProgram& other, int x, int y) {
  const Seen seen = other.Look();
  // The size is left out on purpose: the window was stretched to its host, and just its place and
  // its parent have to be the old ones.
  if (seen.alive && seen.parent == other.Root() && seen.x == x && seen.y == y && seen.mapState == IsUnmapped) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << Describe(seen) << "; wanted unmapped on the root " << Hex(other.Root())
                                       << " at " << x << "," << y;
}

class NativeWindowTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked about before going on here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(CanEmbedNativeWindows()) << "an X11 display takes in other programs' windows";
  }

  // Titles unique to the test and the run.
  static std::string TitleBase() {
    // The process id keeps runs that share a display apart, the test name keeps tests apart. In
    // process 4711 the test Abc gets "Other program 4711 Abc ", with the window's name to follow.
    return "Other program " + std::to_string(getpid()) + " " +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + " ";
  }

  // Lives until the test's own windows are gone, so that those go first.
  OtherProgram& StartOther(const std::string& name, int x, int y, int width = 160, int height = 120,
                           Names names = Names::kBoth) {
    // Held by pointer so that the references handed out stay valid when the vector grows.
    others_.push_back(std::make_unique<OtherProgram>(TitleBase() + name, x, y, width, height, names));
    return *others_.back();
  }

  // A child of the top-level window, once both are on the screen (the child
  // as asked).
  HWND ShownChild(HWND top, RECT bounds, bool visible = true) {
    const HWND child = Create(top, bounds, visible);
    EXPECT_NE(ShownTopLevel(top), nullptr);
    // A child created hidden has to be realized as well, or it would have no X window to take
    // another one in. These are EXPECTs because ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(WaitFor([&] { return gtk_widget_get_realized(runtime::GtkClientWidget(child)); }));
    return child;
  }

  // Pumps until the check holds, bounded; the last answer says why not.
  static ::testing::AssertionResult Eventually(const std::function<::testing::AssertionResult()>& check) {
    ::testing::AssertionResult last = ::testing::AssertionFailure();
    // The result of WaitFor isn't needed: last holds the answer of the final try, with its message
    // if the time ran out.
    WaitFor([&] {
      last = check();
      return static_cast<bool>(last);
    });
    return last;
  }

  // Lets errors the display reports for a request arrive, and the messages run.
  static void Settle() {
    // A round trip on the test's connection: errors for requests sent before it are in by the time
    // it returns. The pumping after it runs its full 50 ms, since its condition never holds.
    XSync(TestXDisplay(), False);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
  }

 private:
  std::vector<std::unique_ptr<OtherProgram>> others_;
};

TEST_F(NativeWindowTest, FoundByTheStartOfItsTitleUntilItIsOurs) {
  const std::string base = TitleBase();
  OtherProgram& alpha = StartOther("alpha window", 300, 200);
  OtherProgram& beta = StartOther("beta window", 320, 220, 160, 120, Names::kLegacyOnly);
  // C3 A4 is a-umlaut in UTF-8, and the escape ends at the m, which is no hex digit. This window
  // has no WM_NAME, so it can be found through _NET_WM_NAME alone.
  OtherProgram& gamma = StartOther("g\xC3\xA4mma window", 340, 240, 160, 120, Names::kUtf8Only);
  for (const OtherProgram* other : {&alpha, &beta, &gamma}) ASSERT_TRUE(other->Started());

  struct Case {
    const char* name;
    std::string prefix;
    std::uint64_t expected;
  };
  // The titles begin with base, so "alpha window" without it is a middle part and must not match.
  // 0 stands for nothing found.
  const std::vector<Case> cases = {
      {"start of a title", base + "alp", alpha.Id()},
      {"whole title", base + "alpha window", alpha.Id()},
      {"WM_NAME only", base + "beta", beta.Id()},
      {"_NET_WM_NAME only, beyond ASCII", base + "g\xC3\xA4", gamma.Id()},
      {"no such title", base + "delta", 0},
      {"longer than the title", base + "alpha window and more", 0},
      {"the middle of a title", "alpha window", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNativeWindow(c.prefix), c.expected) << c.name;
  }

  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
  // An unknown host is refused even though the window to embed exists, and that window stays free
  // to be embedded below.
  EXPECT_FALSE(EmbedNativeWindow(987654, alpha.Id())) << "no window";
  EXPECT_EQ(GetEmbeddedNativeWindow(987654), 0u);
  EXPECT_EQ(GetEmbeddedNativeWindow(child), 0u);
  ASSERT_TRUE(EmbedNativeWindow(child, alpha.Id()));
  EXPECT_EQ(GetEmbeddedNativeWindow(child), alpha.Id());
  EXPECT_EQ(GetEmbeddedNativeWindow(top), 0u);
  // The same search found it above. An embedded window drops out of the results, so a second
  // search can't hand it out again.
  EXPECT_EQ(FindNativeWindow(base + "alp"), 0u) << "ours now";
  EXPECT_EQ(FindNativeWindow(base + "beta"), beta.Id()) << "the others are still theirs";
}

TEST_F(NativeWindowTest, FillsTheClientAreaWhateverChangesItsSize) {
  const HWND top = Create(0, RECT{100, 100, 600, 500});
  const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
  // A top-level window can be the host too; its client area has no parent in the program to lay it
  // out.
  const HWND loneTop = Create(0, RECT{650, 100, 950, 300});
  ASSERT_NE(ShownTopLevel(loneTop), nullptr);

  struct Host {
    const char* name;
    HWND hwnd;
    std::function<void(int x, int y, int width, int height)> place;
  };
  // place evens out the coordinates: a child is placed in its parent, the top-level window on the
  // screen, so 20,30 means 670,130 for the latter.
  const std::vector<Host> hosts = {
      {"a child window", child, [&](int x, int y, int w, int h) { MoveWindow(child, x, y, w, h, TRUE); }},
      {"a top-level window", loneTop,
       [&](int x, int y, int w, int h) { MoveWindow(loneTop, 650 + x, 100 + y, w, h, TRUE); }},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    // Starts elsewhere and at 160 by 120, while both hosts are 300 by 200 when their turn comes,
    // so filling them takes a move and a resize.
    OtherProgram& other = StartOther(host.name, 700, 600);
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(EmbedNativeWindow(host.hwnd, other.Id()));
    EXPECT_EQ(GetEmbeddedNativeWindow(host.hwnd), other.Id());
    EXPECT_TRUE(Eventually([&] { return ShownIn(other, host.hwnd); }));

    struct Step {
      const char* name;
      std::function<void()> change;
    };
    // "moved only" keeps 90 by 40, so the window must stay at 0,0 in its host without any change
    // of size. What the program does to its own window has to be undone: 25,35 goes back to 0,0.
    const std::vector<Step> steps = {
        {"grown", [&] { host.place(20, 30, 380, 260); }},
        {"shrunk", [&] { host.place(5, 5, 90, 40); }},
        {"moved only", [&] { host.place(60, 70, 90, 40); }},
        {"the program moves its window", [&] { other.MoveResize(25, 35, 90, 40); }},
        {"the program resizes its window", [&] { other.MoveResize(0, 0, 400, 300); }},
        {"the program moves and resizes it", [&] { other.MoveResize(200, 150, 10, 10); }},
        {"grown after the program's changes", [&] { host.place(10, 10, 250, 170); }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.change();
      EXPECT_TRUE(Eventually([&] { return ShownIn(other, host.hwnd); }));
    }
  }
}

TEST_F(NativeWindowTest, ClicksOverItReachTheWindowItIsShownIn) {
  const HWND top = Create(0, RECT{100, 100, 600, 500});
  const HWND child = ShownChild(top, RECT{40, 50, 340, 250});
  OtherProgram& other = StartOther("clicked", 700, 600);
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(EmbedNativeWindow(child, other.Id()));
  ASSERT_TRUE(Eventually([&] { return ShownIn(other, child); }));
  // With an empty input shape the pointer falls through to the client area beneath, although the
  // window has asked for button events itself.
  EXPECT_EQ(other.InputRectangles(), 0) << "no input of its own";

  auto* fakeButton = XFunction<decltype(XTestFakeButtonEvent)>("libXtst.so.6", "XTestFakeButtonEvent");
  auto* queryXTest = XFunction<decltype(XTestQueryExtension)>("libXtst.so.6", "XTestQueryExtension");
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Being able to load the library isn't enough: the server must offer the extension too. The
  // input shape has been checked by now, so that part holds without XTest.
  if (!fakeButton || !queryXTest || !queryXTest(TestXDisplay(), &event, &error, &major, &minor)) {
    GTEST_SKIP() << "no XTest to press the pointer's buttons with";
  }

  GdkWindow* area = gtk_layout_get_bin_window(GTK_LAYOUT(runtime::GtkClientWidget(child)));
  // Corners and middle: too far from each other to make a double click.
  for (const POINT at : {POINT{2, 2}, POINT{150, 100}, POINT{297, 197}}) {
    SCOPED_TRACE(::testing::Message() << at.x << "," << at.y);
    log_.Clear();
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(area, &x, &y);
    XMovePointer(x + at.x, y + at.y);
    // The last argument is a delay in milliseconds; CurrentTime is 0, so press and release follow
    // at once.
    fakeButton(TestXDisplay(), 1, True, CurrentTime);
    fakeButton(TestXDisplay(), 1, False, CurrentTime);
    XFlush(TestXDisplay());
    ASSERT_TRUE(WaitFor([&] { return !log_.Of(child, WM_LBUTTONUP).empty(); })) << "the click did not arrive";
    // Asks for double clicks as well, so that one would be counted here and then fail the check on
    // the message.
    const std::vector<LoggedMessage> presses = log_.Of(child, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(presses[0].lParam), at.x);
    EXPECT_EQ(GET_Y_LPARAM(presses[0].lParam), at.y);
    // Asked after the release has arrived, so a button that went to the other program would be in
    // its queue by now. It also empties the queue for the next point.
    EXPECT_FALSE(other.TookButtons());
  }
}

TEST_F(NativeWindowTest, HiddenAndMarkedSoWhileItsWindowIsHidden) {
  const HWND top = Create(0, RECT{100, 100, 600, 500});
  const HWND child = ShownChild(top, RECT{20, 30, 320, 230}, false);
  OtherProgram& other = StartOther("hidden", 700, 600);
  ASSERT_TRUE(other.Started());

  struct Step {
    const char* name;
    std::function<void()> change;
    bool shown;
  };
  // The order matters: the window is first taken in by a host that has not been shown, and the
  // last step must show the 250 by 180 set while it was hidden.
  const std::vector<Step> steps = {
      {"embedded while hidden", [&] { EXPECT_TRUE(EmbedNativeWindow(child, other.Id())); }, false},
      {"shown", [&] { ShowWindow(child, SW_SHOW); }, true},
      {"hidden", [&] { ShowWindow(child, SW_HIDE); }, false},
      {"resized while hidden", [&] { MoveWindow(child, 10, 10, 250, 180, TRUE); }, false},
      {"shown again, at the new size", [&] { ShowWindow(child, SW_SHOW); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    if (step.shown) {
      EXPECT_TRUE(Eventually([&] { return ShownIn(other, child); }));
    } else {
      EXPECT_TRUE(Eventually([&] { return HiddenIn(other, child); }));
    }
  }
}

TEST_F(NativeWindowTest, LetGoItReturnsUnmappedToWhereItStood) {
  struct Case {
    const char* name;
    // next is a second program's window, used by the case that swaps one for the other; the rest
    // leave it alone.
    std::function<void(HWND top, HWND child, OtherProgram& next)> letGo;
    bool childStays;
    bool nextTakesItsPlace;
  };
  const std::vector<Case> cases = {
      {"its window destroyed", [](HWND, HWND child, OtherProgram&) { DestroyWindow(child); }, false, false},
      {"the top-level window destroyed", [](HWND top, HWND, OtherProgram&) { DestroyWindow(top); }, false, false},
      {"nothing embedded instead", [](HWND, HWND child, OtherProgram&) { EXPECT_TRUE(EmbedNativeWindow(child, 0)); },
       true, false},
      {"another window embedded instead",
       [](HWND, HWND child, OtherProgram& next) { EXPECT_TRUE(EmbedNativeWindow(child, next.Id())); }, true, true},
  };
  int home = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND top = Create(0, RECT{100, 100, 500, 400});
    const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
    const std::string name = std::string(c.name) + " ";
    // Each case gets a home of its own: 600,500, then 637,523, then 674,546, then 711,569. A place
    // left over from an earlier case can't pass for the right one. home grows in the second line,
    // after both have used it.
    const int homeX = 600 + 37 * home;
    const int homeY = 500 + 23 * home++;
    OtherProgram& other = StartOther(name + "first", homeX, homeY);
    OtherProgram& next = StartOther(name + "next", 50, 50);
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(EmbedNativeWindow(child, other.Id()));
    ASSERT_TRUE(Eventually([&] { return ShownIn(other, child); }));

    c.letGo(top, child, next);
    EXPECT_TRUE(Eventually([&] { return LetGoAt(other, homeX, homeY); }));
    // The search that skips embedded windows has to find this one again.
    EXPECT_EQ(FindNativeWindow(TitleBase() + name + "first"), other.Id()) << "theirs again";
    // Takes input of its own again: the whole window, whatever its size now.
    XRectangle whole{};
    // Whether the window keeps its host's size isn't judged here; the input rectangle must match
    // whatever size it has now. An input shape left empty would give 0 rectangles instead of 1.
    const Seen seen = other.Look();
    EXPECT_EQ(other.InputRectangles(&whole), 1);
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.width, seen.width);
    EXPECT_EQ(whole.height, seen.height);
    EXPECT_EQ(IsWindow(child), c.childStays ? TRUE : FALSE);
    // Just a child that still exists can be asked what it holds: nothing, or the window that took
    // the place.
    if (c.childStays) {
      EXPECT_EQ(GetEmbeddedNativeWindow(child), c.nextTakesItsPlace ? next.Id() : 0u);
    }
    if (c.nextTakesItsPlace) {
      EXPECT_TRUE(Eventually([&] { return ShownIn(next, child); }));
    }
    // One of the cases has already destroyed it.
    if (IsWindow(top)) DestroyWindow(top);
  }
}

TEST_F(NativeWindowTest, StaysShownWhenItsWindowMovesToAnotherParent) {
  const HWND top = Create(0, RECT{100, 100, 500, 400});
  const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
  const HWND otherTop = Create(0, RECT{550, 100, 950, 400});
  ASSERT_NE(ShownTopLevel(otherTop), nullptr);
  OtherProgram& other = StartOther("moved along", 700, 600);
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(EmbedNativeWindow(child, other.Id()));
  ASSERT_TRUE(Eventually([&] { return ShownIn(other, child); }));

  struct Step {
    const char* name;
    HWND parent;
  };
  // The steps carry on from each other, and parent 0 turns the child into a top-level window.
  // ShownIn looks up the host each time, so the client area may get a new X window on the way, as
  // long as the other window ends up in it.
  for (const Step& step : {Step{"into another top-level window", otherTop}, Step{"becoming a top-level window", 0},
                           Step{"back into the first", top}}) {
    SCOPED_TRACE(step.name);
    SetParent(child, step.parent);
    EXPECT_TRUE(Eventually([&] { return ShownIn(other, child); }));
    EXPECT_EQ(GetEmbeddedNativeWindow(child), other.Id());
  }
}

TEST_F(NativeWindowTest, AWindowThatGoesAwayHarmsNothing) {
  struct Case {
    const char* name;
    std::function<void(OtherProgram&)> goAway;
    bool beforeEmbedding;
  };
  const std::vector<Case> cases = {
      {"destroyed by its program while shown", [](OtherProgram& p) { p.DestroyItsWindow(); }, false},
      {"its program ended while shown", [](OtherProgram& p) { p.End(); }, false},
      {"destroyed before it was embedded", [](OtherProgram& p) { p.DestroyItsWindow(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND top = Create(0, RECT{100, 100, 500, 400});
    const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
    OtherProgram& other = StartOther(c.name, 700, 600);
    ASSERT_TRUE(other.Started());
    // Embedding goes by the id alone, so the last case can pass one whose window is already
    // destroyed.
    const std::uint64_t id = other.Id();
    if (c.beforeEmbedding) c.goAway(other);
    // The result isn't checked, as one case passes a window that is gone; what counts is that the
    // steps below still work.
    EmbedNativeWindow(child, id);
    // X reports errors later than the call that caused them, so without this one could surface in
    // a later step or case.
    Settle();
    if (!c.beforeEmbedding) {
      ASSERT_TRUE(Eventually([&] { return ShownIn(other, child); }));
      c.goAway(other);
      Settle();
    }

    // Every change still reaches the window and the display, which must not
    // stumble over the window that is gone.
    MoveWindow(child, 10, 10, 200, 150, TRUE);
    Settle();
    EXPECT_TRUE(WaitFor([&] { return AllocatedAt(child, RECT{10, 10, 210, 160}); }));
    ShowWindow(child, SW_HIDE);
    Settle();
    ShowWindow(child, SW_SHOW);
    Settle();
    EXPECT_TRUE(DestroyWindow(child));
    Settle();
    EXPECT_FALSE(IsWindow(child));

    // And the next window is taken in as before.
    const HWND fresh = Create(top, RECT{30, 40, 230, 190});
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_realized(runtime::GtkClientWidget(fresh)); }));
    OtherProgram& next = StartOther(std::string(c.name) + " next", 700, 600);
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(EmbedNativeWindow(fresh, next.Id()));
    EXPECT_TRUE(Eventually([&] { return ShownIn(next, fresh); }));
    DestroyWindow(top);
    Settle();
  }
}

// Run only on a display that scales by 2 (GDK_SCALE=2).
using NativeWindowTestAtScale2 = NativeWindowTest;

// The alias gives this test a suite name of its own, by which it can be picked for a run at scale
// 2 or left out of the others.
TEST_F(NativeWindowTestAtScale2, FillsTheClientAreaInDisplayPixels) {
  const HWND top = Create(0, RECT{50, 50, 450, 350});
  const HWND child = ShownChild(top, RECT{20, 30, 320, 230});
  // Stops the test at another scale, where the sizes below would be wrong.
  ASSERT_EQ(gtk_widget_get_scale_factor(runtime::GtkClientWidget(child)), 2) << "run with GDK_SCALE=2";
  OtherProgram& other = StartOther("scaled", 700, 600);
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(EmbedNativeWindow(child, other.Id()));

  struct Step {
    const char* name;
    std::function<void()> change;
    int width;
    int height;
  };
  // Sizes in display pixels: 300 by 200 becomes 600 by 400, and 150 by 75 becomes 300 by 150. In
  // the last step the program picks 150 by 75, the unscaled size of the client area, so mixing up
  // the units would leave the window too small.
  const std::vector<Step> steps = {
      {"embedded", [] {}, 600, 400},
      {"resized", [&] { MoveWindow(child, 10, 10, 150, 75, TRUE); }, 300, 150},
      {"the program resizes its window", [&] { other.MoveResize(0, 0, 150, 75); }, 300, 150},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_TRUE(Eventually([&] { return ShownIn(other, child); }));
    // ShownIn works out its size from the scale factor; the plain numbers here check that sum as
    // well.
    const Seen seen = other.Look();
    EXPECT_EQ(seen.width, step.width);
    EXPECT_EQ(seen.height, step.height);
  }
}

}  // namespace
