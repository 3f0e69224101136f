// Window records as the display shows them: sizes, places, nesting, sizes the
// display decides, and painting from pixels.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/window/pixels.h"
#include "tests/display/display_fixture.h"

namespace {

using GtkWindowsTest = DisplayTest;

// Bounds are left, top, right and bottom, a child's counted from its parent's client area: {10,
// 20, 210, 170} is a window of 200 by 150 at 10,20.
TEST_F(GtkWindowsTest, NestedWindowsAppearAtTheirRecordsBounds) {
  const HWND top = Create(0, RECT{120, 80, 120 + 400, 80 + 300});
  const HWND child = Create(top, RECT{10, 20, 210, 170});
  const HWND grandchild = Create(child, RECT{5, 6, 55, 46});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_TRUE(WaitFor([&] {
    // The top-level window's own area is expected at 0,0 whatever its place on the screen, so just
    // the 400 by 300 of its bounds comes back. The children keep their place within the parent.
    return AllocatedAt(top, RECT{0, 0, 400, 300}) && AllocatedAt(child, RECT{10, 20, 210, 170}) &&
           AllocatedAt(grandchild, RECT{5, 6, 55, 46});
  })) << "child allocation " << Allocation(child).x << "," << Allocation(child).y << " "
      << Allocation(child).width << "x" << Allocation(child).height;

  // The GDK windows sit where the records say, and the records' screen
  // coordinates agree with the display's.
  for (HWND hwnd : {child, grandchild}) {
    SCOPED_TRACE(hwnd);
    // The geometry below is relative to the parent GDK window, so the comparison holds
    // GetWindowRect to parent coordinates for a child. The screen coordinates are checked through
    // ClientToScreen instead.
    GdkWindow* window = gtk_widget_get_window(runtime::GtkClientWidget(hwnd));
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    gdk_window_get_geometry(window, &x, &y, &width, &height);
    RECT bounds{};
    GetWindowRect(hwnd, &bounds);
    EXPECT_EQ((RECT{x, y, x + width, y + height}), bounds);
    // Reuses x and y: from here they are the place on the screen, no longer the one in the parent.
    gdk_window_get_origin(window, &x, &y);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    EXPECT_EQ(origin.x, x);
    EXPECT_EQ(origin.y, y);
  }
  // 96 is the DPI at scale 1; a display that scales by 2 has to give 192.
  EXPECT_EQ(GetDpiForWindow(child), 96u * static_cast<UINT>(gtk_widget_get_scale_factor(runtime::GtkClientWidget(child))));
}

// The steps work on one child and build on each other: "hidden" expects 7,8 and 30 by 20 because
// the step before it left the child there. Reordering them changes the expected values.
TEST_F(GtkWindowsTest, ChangesToAChildReachTheDisplay) {
  const HWND top = Create(0, RECT{50, 50, 450, 350});
  const HWND other = Create(0, RECT{500, 50, 800, 350});
  const HWND child = Create(top, RECT{10, 10, 110, 60});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_NE(ShownTopLevel(other), nullptr);

  struct Step {
    const char* name;
    std::function<void()> change;
    HWND expectedParent;
    // Given as edges, while MoveWindow takes a size: 40, 30, 100, 50 has to come back as {40, 30,
    // 140, 80}.
    RECT expectedAllocation;
    bool expectedVisible;
  };
  const std::vector<Step> steps = {
      {"moved", [&] { MoveWindow(child, 40, 30, 100, 50, TRUE); }, top, RECT{40, 30, 140, 80}, true},
      {"resized", [&] { MoveWindow(child, 40, 30, 250, 120, TRUE); }, top, RECT{40, 30, 290, 150}, true},
      {"shrunk to nothing and back", [&] {
         // Nothing is waited for between the two moves, so the display may never see the empty
         // size; the later bounds have to win either way.
         MoveWindow(child, 0, 0, 0, 0, TRUE);
         MoveWindow(child, 7, 8, 30, 20, TRUE);
       }, top, RECT{7, 8, 37, 28}, true},
      {"hidden", [&] { ShowWindow(child, SW_HIDE); }, top, RECT{7, 8, 37, 28}, false},
      {"shown", [&] { ShowWindow(child, SW_SHOW); }, top, RECT{7, 8, 37, 28}, true},
      {"moved to another window", [&] { SetParent(child, other); }, other, RECT{7, 8, 37, 28}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Looked up anew after each change, so that the checks don't rest on a widget from before it.
    // Parent and visibility must be right at once; the allocation may take until GTK's next
    // layout.
    GtkWidget* area = runtime::GtkClientWidget(child);
    GtkWidget* expectedHolder = runtime::GtkClientWidget(step.expectedParent);
    EXPECT_EQ(gtk_widget_get_parent(area), expectedHolder);
    EXPECT_EQ(gtk_widget_get_visible(area), step.expectedVisible);
    // GTK gives a hidden widget no new allocation, so there is nothing to wait for while the child
    // is hidden.
    if (step.expectedVisible) {
      EXPECT_TRUE(WaitFor([&] { return AllocatedAt(child, step.expectedAllocation); }))
          << Allocation(child).x << "," << Allocation(child).y << " " << Allocation(child).width << "x"
          << Allocation(child).height;
    }
  }
}

TEST_F(GtkWindowsTest, ATopLevelWindowBecomesAChildAndBack) {
  const HWND top = Create(0, RECT{50, 50, 450, 350});
  const HWND loose = Create(0, RECT{600, 100, 700, 180});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_NE(runtime::GtkTopLevelWidget(loose), nullptr);

  SetParent(loose, top);
  // A child has no GTK top-level widget; its client widget must now sit in the new parent's.
  EXPECT_EQ(runtime::GtkTopLevelWidget(loose), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(runtime::GtkClientWidget(loose)), runtime::GtkClientWidget(top));
  // Gives the window a place inside its new parent, whose client area is just 400 by 300; it was
  // made at 600,100 on the screen.
  MoveWindow(loose, 20, 30, 100, 80, TRUE);
  EXPECT_TRUE(WaitFor([&] { return AllocatedAt(loose, RECT{20, 30, 120, 110}); }));

  // Parent 0 makes it a top-level window again. It needs a GTK window of its own once more, and
  // its area starts at 0,0 with the 100 by 80 it had as a child.
  SetParent(loose, 0);
  ASSERT_NE(ShownTopLevel(loose), nullptr);
  EXPECT_TRUE(WaitFor([&] { return AllocatedAt(loose, RECT{0, 0, 100, 80}); }));
}

TEST_F(GtkWindowsTest, TheDisplaysSizeForATopLevelWindowArrivesAsWmSize) {
  const HWND top = Create(0, RECT{60, 60, 360, 260});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(top, RECT{0, 0, 300, 200}); }));
  // Cleared once the first layout is done, so that a WM_SIZE from creation can't pass for the
  // answer to the resize below.
  log_.Clear();

  // Goes to GTK directly instead of through MoveWindow, as a user dragging the border would, so
  // the records can learn the new size from the display alone.
  gtk_window_resize(GTK_WINDOW(runtime::GtkTopLevelWidget(top)), 520, 410);
  ASSERT_TRUE(WaitFor([&] { return !log_.Of(top, WM_SIZE).empty(); }));
  // The last one counts, as the display may report sizes in between. lParam holds the width in its
  // low word and the height in its high word.
  const LoggedMessage size = log_.Of(top, WM_SIZE).back();
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(size.lParam)), 520);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(size.lParam)), 410);
  RECT client{};
  GetClientRect(top, &client);
  EXPECT_EQ(client, (RECT{0, 0, 520, 410}));
  RECT bounds{};
  GetWindowRect(top, &bounds);
  EXPECT_EQ(bounds, (RECT{60, 60, 580, 470})) << "the display's size keeps the window's place";
}

TEST_F(GtkWindowsTest, OwnSizeChangesComeBackAsNoExtraWmSize) {
  const HWND top = Create(0, RECT{60, 60, 360, 260});
  ASSERT_NE(ShownTopLevel(top), nullptr);
  log_.Clear();
  // Quick changes: the display's answers to the earlier ones arrive late and
  // must not undo the later.
  MoveWindow(top, 60, 60, 310, 210, TRUE);
  // Sent without pumping in between, so the answer to 310 by 210 can come when the records already
  // say 350 by 250.
  MoveWindow(top, 60, 60, 330, 230, TRUE);
  MoveWindow(top, 70, 60, 350, 250, TRUE);
  ASSERT_TRUE(WaitFor([&] { return AllocatedAt(top, RECT{0, 0, 350, 250}); }));
  // The condition never holds, so this pumps for the whole 200 ms. Without it the test could end
  // before a late answer had a chance to add a WM_SIZE.
  PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(200));

  std::vector<std::pair<int, int>> sizes;
  for (const LoggedMessage& entry : log_.Of(top, WM_SIZE)) {
    sizes.emplace_back(LOWORD(static_cast<std::uintptr_t>(entry.lParam)), HIWORD(static_cast<std::uintptr_t>(entry.lParam)));
  }
  // Compared as a whole list: one message for each call, in order. A late answer taken for a new
  // size would show up as a fourth entry.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{310, 210}, {330, 230}, {350, 250}}));
  RECT bounds{};
  GetWindowRect(top, &bounds);
  EXPECT_EQ(bounds, (RECT{70, 60, 420, 310}));
}

TEST_F(GtkWindowsTest, TheCloseButtonAsksTheWindowToClose) {
  const HWND top = Create(0, RECT{60, 60, 360, 260});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);
  // Stands in for the window manager, which sends a delete request when the close button is
  // pressed.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops the event's reference to its window, so the event needs one of its own.
  // gdk_event_put queues a copy, which is why the event can be freed right after it.
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  gdk_event_put(event);
  gdk_event_free(event);

  ASSERT_TRUE(WaitFor([&] { return !log_.Of(top, WM_CLOSE).empty(); }));
  // DefWindowProcW destroyed it; GTK did not on its own before.
  EXPECT_FALSE(IsWindow(top));
}

// The colour of a pixel of the top-level window's GDK window, 0xRRGGBB.
std::uint32_t PixelAt(GdkWindow* window, POINT point) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, point.x, point.y, 1, 1);
  // No colour can equal this, since the value built below stays within 24 bits; a failed read
  // therefore matches none of the expected pixels.
  if (!pixbuf) return 0xFFFFFFFF;
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
  // The bytes come as red, green, blue: D0, 20, 10 become 0xD02010.
  const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  g_object_unref(pixbuf);
  return colour;
}

// Rows follow each other without a gap, so the stride to pass along is the width itself. The top
// byte of argb is the alpha.
std::vector<std::uint32_t> Solid(int width, int height, std::uint32_t argb) {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb);
}

TEST_F(GtkWindowsTest, PixelsPaintTheWindowAndItsChildrenOverThem) {
  const HWND top = Create(0, RECT{40, 40, 240, 190});
  const HWND child = Create(top, RECT{30, 40, 90, 90});
  GdkWindow* window = ShownTopLevel(top);
  ASSERT_NE(window, nullptr);

  const std::vector<std::uint32_t> red = Solid(200, 150, 0xFFD02010);
  ASSERT_TRUE(BlitWindowPixels(top, red.data(), 200, 150, 200));
  // A stride wider than the picture: only the first 60 of each row count.
  std::vector<std::uint32_t> blue = Solid(80, 50, 0xFF000000);
  for (int y = 0; y < 50; ++y) {
    // Pixel x,y sits at y * 80 + x, so the second row starts at 80, not at 60. The last 20 of each
    // row stay black and would show if the stride were mistaken for the width.
    for (int x = 0; x < 60; ++x) blue[static_cast<std::size_t>(y) * 80 + x] = 0xFF1040C0;
  }
  ASSERT_TRUE(BlitWindowPixels(child, blue.data(), 60, 50, 80));

  const POINT inChild = InTopLevel(child, POINT{30, 25});
  // The last pixel of the 60 by 50 child: it shows that the picture reaches the far corner.
  const POINT childEdge = InTopLevel(child, POINT{59, 49});
  const POINT besideChild = InTopLevel(top, POINT{150, 100});
  EXPECT_TRUE(WaitFor([&] {
    return PixelAt(window, inChild) == 0x1040C0 && PixelAt(window, childEdge) == 0x1040C0 &&
           PixelAt(window, besideChild) == 0xD02010;
  })) << std::hex << PixelAt(window, inChild) << " " << PixelAt(window, childEdge) << " "
      << PixelAt(window, besideChild);

  // Half-transparent pixels blend over what lies below.
  const std::vector<std::uint32_t> veil = Solid(60, 50, 0x80FFFFFF);
  ASSERT_TRUE(BlitWindowPixels(child, veil.data(), 60, 50, 60));
  EXPECT_TRUE(WaitFor([&] {
    // The veil has to replace the blue picture, not cover it. With alpha 128 of 255, white over
    // the red 0xD0 (208) gives 128 + 104 = 232, or 0xE8; over the blue's 0x10 it would be about
    // 0x88. The margin of 2 allows for rounding.
    const std::uint32_t c = PixelAt(window, inChild);
    const int r = static_cast<int>(c >> 16);
    const int g = static_cast<int>((c >> 8) & 0xFF);
    const int b = static_cast<int>(c & 0xFF);
    // Over the red parent: half white, half red.
    return std::abs(r - 0xE8) <= 2 && std::abs(g - 0x8F) <= 2 && std::abs(b - 0x87) <= 2;
  })) << std::hex << PixelAt(window, inChild);
}

// Checked before any back end is asked, so on any display or none.
TEST(WindowPixels, PixelsAreRefusedWhenTheyMakeNoSense) {
  WindowCreateParams params;
  params.bounds = RECT{40, 40, 240, 190};
  const HWND top = CreateWindowW(params);
  ASSERT_NE(top, 0u);
  const std::vector<std::uint32_t> pixels = Solid(10, 10, 0xFF000000);
  struct Case {
    const char* name;
    HWND hwnd;
    const std::uint32_t* data;
    int width, height, stride;
  };
  // Each case spoils one argument and leaves the others valid, so a refusal can be put down to
  // that one. A stride of 9 would make rows of 10 overlap.
  for (const Case& c : std::vector<Case>{{"no window", 987654, pixels.data(), 10, 10, 10},
                                          {"no pixels", top, nullptr, 10, 10, 10},
                                          {"empty", top, pixels.data(), 0, 10, 10},
                                          {"negative height", top, pixels.data(), 10, -1, 10},
                                          {"stride below width", top, pixels.data(), 10, 10, 9}}) {
    EXPECT_FALSE(BlitWindowPixels(c.hwnd, c.data, c.width, c.height, c.stride)) << c.name;
  }
  // The same window and pixels with nothing spoiled: the refusals above were not due to them.
  EXPECT_TRUE(BlitWindowPixels(top, pixels.data(), 10, 10, 10));
  DestroyWindow(top);
}

}  // namespace
