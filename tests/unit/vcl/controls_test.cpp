/*
 * Checks windowed controls against the runtime's window layer: the tree of controls and the tree
 * of windows must agree through creation, re-creation, moves between parents, alignment, focus,
 * context menus and freeing. Probe controls log or count their events, and tests act either
 * through the controls or from outside with MoveWindow, SendMessageW and InjectInput, then compare
 * both sides. Windows appear on demand, so many tests act before and after asking for a handle.
 * Hosts made by the fixture's helper are freed in TearDown together with their children, after
 * which the live controls and top-level windows must be back at their starting counts. The last
 * part covers the UI pack's base control: design time, paint scaling and its resize hook.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/window/messages.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "vcl/controls/win_control.h"
#include "vcl/menus/menus.h"
#include "vcl/pack/vuv_custom_control.h"

namespace {

std::string Utf8(const String& s) { return runtime::ToUtf8(s); }

// A windowed control that logs window creation, focus, resizing and context
// requests, and counts live instances.
class TCtlProbe : public TWinControl {
  VUV_CLASS(TCtlProbe, TWinControl)

 public:
  TCtlProbe(TComponent* AOwner, TWinControl* AParent, String label, std::vector<std::string>* log = nullptr)
      : TWinControl(AOwner), label_(std::move(label)), log_(log) {
    ++live;
    // The handlers capture this, so they are valid for as long as the probe lives; a test may
    // replace one, as the resize test does.
    OnEnter = [this](TObject* sender) { Record("enter " + Name(sender)); };
    OnExit = [this](TObject* sender) { Record("exit " + Name(sender)); };
    OnResize = [this](TObject*) { ++resizes; };
    OnContextPopup = [this](TObject* sender, TPoint pos, bool& handled) {
      Record("popup " + Name(sender) + " at " + std::to_string(pos.X) + "," + std::to_string(pos.Y));
      // The flag goes back to the caller by reference: true ends the search for a menu, false lets
      // it go on to the control's own menu or its parent.
      handled = handleContextPopup;
    };
    // Done last, so the label, log and handlers are ready should joining the parent align the
    // control or create its window.
    if (AParent) SetParent(AParent);
  }
  ~TCtlProbe() override { --live; }

  static inline int live = 0;
  int creations = 0;
  int recreations = 0;
  int resizes = 0;
  bool handleContextPopup = false;
  // Has to be set before the first handle is requested, since a control with neither a parent nor
  // this flag raises an error instead of getting a window.
  bool topLevel = false;
  std::string Label() const { return Utf8(label_); }

 protected:
  bool IsTopLevelWindow() const override { return topLevel; }
  void CreateWnd() override {
    // The base makes the window before the line is logged. Parents still log ahead of their
    // children, so child windows are made after this method has returned, not inside the base
    // call.
    TWinControl::CreateWnd();
    ++creations;
    // Counts the calls that replace an earlier window, which makes it a subset of creations.
    if (Recreating()) ++recreations;
    Record("create " + Label());
  }

 private:
  static std::string Name(TObject* sender) {
    // A sender of another class is logged as "?" rather than failing.
    auto* probe = dynamic_cast<TCtlProbe*>(sender);
    return probe ? probe->Label() : "?";
  }
  void Record(const std::string& line) {
    if (log_) log_->push_back(line);
  }
  String label_;
  std::vector<std::string>* log_;
};

VUV_REGISTER_CLASS(TCtlProbe) {}

// Shows instead of tracking a menu, so a test sees what would have popped up.
class TRecordingPopupMenu : public TPopupMenu {
  VUV_CLASS(TRecordingPopupMenu, TPopupMenu)

 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override {
    // The base is deliberately left out, as it would track a real menu. Both vectors grow
    // together, so entry i in one belongs to entry i in the other.
    shownAt.push_back({X, Y});
    shownFor.push_back(GetPopupComponent());
  }
  std::vector<TPoint> shownAt;
  std::vector<TComponent*> shownFor;
};

VUV_REGISTER_CLASS(TRecordingPopupMenu) {}

// For a child window the rectangle is relative to the parent, not the screen: a client-aligned
// child of a host at (100, 50) reads as starting at (0, 0). If the call fails, the zeroed
// rectangle comes back.
RECT WindowBounds(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

TRect AsTRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCtlProbe::live = 0;
    // Window 0 stands for the top level. Comparing with a count taken beforehand, instead of with
    // zero, tolerates windows that were there already.
    windowsBefore = GetChildWindows(0).size();
  }
  void TearDown() override {
    // Freeing a host takes its children along, so tests free by hand just what has no parent or
    // must go early. A host from the helper must not be freed by the test, as it stays in this
    // list.
    for (TCtlProbe* host : hosts) host->Free();
    EXPECT_EQ(TCtlProbe::live, 0) << "controls leaked";
    EXPECT_EQ(GetChildWindows(0).size(), windowsBefore) << "windows left behind";
    // Focus is global to the runtime, so it is cleared to keep it out of the next test.
    SetFocus(0);
  }

  // A top-level control at (100, 50), 400 x 300; freed by TearDown.
  TCtlProbe* Host(const char16_t* label = u"host") {
    // With neither owner nor parent, nothing but the list below would free this control.
    auto* host = new TCtlProbe(nullptr, nullptr, label, &log);
    host->topLevel = true;
    host->SetBounds(100, 50, 400, 300);
    hosts.push_back(host);
    return host;
  }

  std::vector<std::string> log;
  std::vector<TCtlProbe*> hosts;
  std::size_t windowsBefore = 0;
};

TEST_F(ControlsTest, WindowIsCreatedOnDemandParentsFirst) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  auto* grandchild = new TCtlProbe(nullptr, child, u"grandchild", &log);
  grandchild->SetBounds(1, 2, 30, 40);
  EXPECT_FALSE(host->HandleAllocated());
  EXPECT_FALSE(grandchild->HandleAllocated());
  // WindowHandle reports the current window, or 0, without creating one; Handle and HandleNeeded
  // do create it.
  EXPECT_EQ(grandchild->WindowHandle(), 0U);

  const HWND hwnd = grandchild->Handle();
  ASSERT_NE(hwnd, 0U);
  EXPECT_TRUE(IsWindow(hwnd));
  // One request at the bottom climbs to the host, and the windows are then made from the top down,
  // because a child window needs its parent's handle.
  EXPECT_EQ(log, (std::vector<std::string>{"create host", "create child", "create grandchild"}));
  EXPECT_EQ(GetParent(hwnd), child->WindowHandle());
  EXPECT_EQ(GetParent(child->WindowHandle()), host->WindowHandle());
  EXPECT_EQ(GetParent(host->WindowHandle()), 0U);
  // Right and bottom are position plus size: 1 + 30 = 31 and 2 + 40 = 42. Bounds set before the
  // window existed are applied on creation.
  EXPECT_EQ(AsTRect(WindowBounds(hwnd)), (TRect{1, 2, 31, 42}));
  EXPECT_EQ(GetClassNameString(hwnd), u"TCtlProbe");

  // Asking again creates nothing.
  EXPECT_EQ(grandchild->Handle(), hwnd);
  host->HandleNeeded();
  // One creation for each of the three controls, so neither repeated request made a new window.
  EXPECT_EQ(host->creations + child->creations + grandchild->creations, 3);
}

TEST_F(ControlsTest, ControlWithoutParentWindowCannotCreateOne) {
  TCtlProbe orphan(nullptr, nullptr, u"orphan", &log);
  orphan.SetName(u"Orphan1");
  try {
    orphan.Handle();
    ADD_FAILURE() << "a window without parent was created";
  } catch (const EInvalidOperation& e) {
    // The message has to name the control, which is why the orphan was given a name.
    EXPECT_NE(e.Message().find(u"Orphan1"), String::npos) << Utf8(e.Message());
  }
  EXPECT_FALSE(orphan.HandleAllocated());

  // Under a parent that cannot have a window either.
  auto* child = new TCtlProbe(nullptr, &orphan, u"child", &log);
  // The request climbs to the orphan and fails there, before a window is made for the child, so
  // the log stays empty.
  EXPECT_THROW(child->HandleNeeded(), EInvalidOperation);
  EXPECT_FALSE(child->HandleAllocated());
  EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, RecreateWndRunsCreateWndAgainForTheControlAndItsChildren) {
  TCtlProbe* host = Host();
  auto* panel = new TCtlProbe(nullptr, host, u"panel", &log);
  auto* inner = new TCtlProbe(nullptr, panel, u"inner", &log);
  inner->HandleNeeded();
  const HWND oldPanel = panel->WindowHandle();
  const HWND oldInner = inner->WindowHandle();
  log.clear();

  // Destroying the panel's window takes the inner one with it, so both must be made anew. Handles
  // saved earlier are dead from here on and have to be read again; the host's window is untouched.
  panel->RecreateWnd();
  EXPECT_EQ(log, (std::vector<std::string>{"create panel", "create inner"}));
  EXPECT_EQ(panel->recreations, 1);
  EXPECT_FALSE(IsWindow(oldPanel));
  EXPECT_FALSE(IsWindow(oldInner));
  EXPECT_TRUE(IsWindow(panel->WindowHandle()));
  EXPECT_EQ(GetParent(panel->WindowHandle()), host->WindowHandle());
  EXPECT_EQ(GetParent(inner->WindowHandle()), panel->WindowHandle());

  // Without a window there is nothing to re-create.
  TCtlProbe loose(nullptr, nullptr, u"loose", &log);
  log.clear();
  // Re-creating is not a request for a window: the control stays without one, and the call does
  // not raise the error that Handle would.
  loose.RecreateWnd();
  EXPECT_FALSE(loose.HandleAllocated());
  EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, NewParentRecreatesTheWindowInsideTheNewParentsWindow) {
  TCtlProbe* first = Host(u"first");
  TCtlProbe* second = Host(u"second");
  TCtlProbe* third = Host(u"third");
  auto* moved = new TCtlProbe(nullptr, first, u"moved", &log);
  auto* inner = new TCtlProbe(nullptr, moved, u"inner", &log);
  inner->HandleNeeded();
  second->HandleNeeded();
  const HWND before = moved->WindowHandle();
  log.clear();

  // The window is not handed over to the new parent but destroyed and made again, so the move
  // counts as a re-creation and the old handle dies.
  moved->SetParent(second);
  EXPECT_EQ(log, (std::vector<std::string>{"create moved", "create inner"}));
  EXPECT_EQ(moved->recreations, 1);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(GetParent(moved->WindowHandle()), second->WindowHandle());
  EXPECT_EQ(GetParent(inner->WindowHandle()), moved->WindowHandle());
  EXPECT_EQ(first->ControlCount(), 0);
  ASSERT_EQ(second->ControlCount(), 1);
  EXPECT_EQ(second->Controls(0), moved);
  EXPECT_TRUE(GetChildWindows(first->WindowHandle()).empty());

  // A parent without a window: ours goes, and comes back with the parent's.
  moved->SetParent(third);
  // The move does not force a window on the new parent. The whole moved subtree loses its windows
  // instead.
  EXPECT_FALSE(moved->HandleAllocated());
  EXPECT_FALSE(inner->HandleAllocated());
  // Creating the parent's window brings back those of its descendants without their being asked.
  third->HandleNeeded();
  EXPECT_EQ(GetParent(moved->WindowHandle()), third->WindowHandle());
  EXPECT_EQ(GetParent(inner->WindowHandle()), moved->WindowHandle());

  // No parent: no window.
  moved->SetParent(nullptr);
  EXPECT_FALSE(moved->HandleAllocated());
  EXPECT_EQ(moved->GetParent(), nullptr);
  // It now has neither a parent nor an owner, so nothing else would free it.
  moved->Free();
}

TEST_F(ControlsTest, ParentCyclesAreRefused) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  auto* grandchild = new TCtlProbe(nullptr, child, u"grandchild", &log);
  grandchild->HandleNeeded();
  const HWND childWindow = child->WindowHandle();
  // Covers the control itself, its direct child and, one line further, a deeper descendant: the
  // check has to follow the whole parent chain.
  EXPECT_THROW(child->SetParent(child), EInvalidOperation);
  EXPECT_THROW(child->SetParent(grandchild), EInvalidOperation);
  EXPECT_THROW(host->SetParent(grandchild), EInvalidOperation);
  EXPECT_EQ(child->GetParent(), host);
  EXPECT_EQ(grandchild->GetParent(), child);
  EXPECT_EQ(host->GetParent(), nullptr);
  // The refused move cost nothing: the windows are where they were.
  EXPECT_EQ(child->WindowHandle(), childWindow);
  EXPECT_TRUE(IsWindow(childWindow));
  EXPECT_EQ(GetParent(grandchild->WindowHandle()), childWindow);
  // The cycle check must run before the old window is given up; a later check would show as a
  // second creation.
  EXPECT_EQ(child->creations, 1);
  EXPECT_THROW(host->Controls(1), EListError);
  // InsertControl is the other way into the tree and has to keep the same rule.
  EXPECT_THROW(grandchild->InsertControl(host), EInvalidOperation);
  EXPECT_THROW(host->InsertControl(host), EInvalidOperation);
  EXPECT_EQ(host->ControlCount(), 1);
}

TEST_F(ControlsTest, InsertControlMovesAControlFromItsOldParent) {
  TCtlProbe* first = Host(u"first");
  TCtlProbe* second = Host(u"second");
  auto* child = new TCtlProbe(nullptr, first, u"child", &log);
  first->HandleNeeded();
  second->HandleNeeded();
  // Inserting first detaches the child from its old parent. If it stayed in both lists, both hosts
  // would free it.
  second->InsertControl(child);
  EXPECT_EQ(child->GetParent(), second);
  EXPECT_EQ(first->ControlCount(), 0);
  EXPECT_EQ(second->ControlCount(), 1);
  EXPECT_EQ(GetParent(child->WindowHandle()), second->WindowHandle());
  // TearDown frees both hosts: the child must be freed once.
}

TEST_F(ControlsTest, ClientAlignedControlFollowsEveryResizeOfItsParent) {
  TCtlProbe* host = Host();
  auto* client = new TCtlProbe(nullptr, host, u"client", &log);
  client->SetBounds(5, 5, 10, 10);
  client->SetAlign(alClient);
  // Aligning replaces the bounds at once and needs no window.
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 400, 300}));

  // Resized in code, with and without windows.
  host->SetBounds(100, 50, 640, 480);
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 640, 480}));
  client->HandleNeeded();
  EXPECT_EQ(AsTRect(WindowBounds(client->WindowHandle())), (TRect{0, 0, 640, 480}));
  host->SetWidth(200);
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 200, 480}));
  EXPECT_EQ(AsTRect(WindowBounds(client->WindowHandle())), (TRect{0, 0, 200, 480}));

  // The control itself cannot leave its place.
  client->SetBounds(10, 10, 50, 50);
  // Bounds set on an aligned control are overruled by its parent's layout, for the control and its
  // window alike.
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 200, 480}));
  EXPECT_EQ(AsTRect(WindowBounds(client->WindowHandle())), (TRect{0, 0, 200, 480}));

  // Resized from outside, as the display does it: the window manager's
  // MoveWindow sends WM_SIZE (and WM_MOVE) to the top-level window.
  const int hostResizesBefore = host->resizes;
  for (const TRect& outer : {TRect{10, 20, 510, 320}, TRect{0, 0, 1, 1}, TRect{30, 40, 830, 640}}) {
    // MoveWindow takes a width and height while the rectangle holds edges: {10, 20, 510, 320} is a
    // window of 500 x 300. The aligned client starts at 0, 0 whatever the host's position.
    ASSERT_TRUE(MoveWindow(host->WindowHandle(), outer.Left, outer.Top, outer.Width(), outer.Height(), TRUE));
    EXPECT_EQ(host->BoundsRect(), outer);
    EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, outer.Width(), outer.Height()}));
    EXPECT_EQ(AsTRect(WindowBounds(client->WindowHandle())), (TRect{0, 0, outer.Width(), outer.Height()}));
  }
  // The three sizes 500 x 300, 1 x 1 and 800 x 600 all differ from the one before, so one resize
  // each, although both size and move messages arrive.
  EXPECT_EQ(host->resizes, hostResizesBefore + 3);

  // Bounds beyond what a message's 16-bit halves can carry.
  host->SetBounds(40000, -40000, 70000, 300);
  // The far edges are 40000 + 70000 = 110000 and -40000 + 300 = -39700. A width of 70000 taken
  // from a 16-bit half would come back as 4464, so the size has to be read from the window
  // instead.
  EXPECT_EQ(host->BoundsRect(), (TRect{40000, -40000, 110000, -39700}));
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 70000, 300}));
  ASSERT_TRUE(MoveWindow(host->WindowHandle(), -50000, 50000, 80000, 66000, TRUE));
  // The same from the window's side: -50000 + 80000 = 30000 and 50000 + 66000 = 116000.
  EXPECT_EQ(host->BoundsRect(), (TRect{-50000, 50000, 30000, 116000}));
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 80000, 66000}));
}

TEST_F(ControlsTest, AlignWithMarginsKeepsTheMarginsFree) {
  TCtlProbe* host = Host();
  auto* client = new TCtlProbe(nullptr, host, u"client", &log);
  client->SetAlign(alClient);
  client->SetAlignWithMargins(true);
  // The margins start out at 3 on each side: 400 - 3 = 397 and 300 - 3 = 297.
  EXPECT_EQ(client->BoundsRect(), (TRect{3, 3, 397, 297}));

  TMargins* margins = client->GetMargins();
  margins->SetLeft(10);
  margins->SetTop(20);
  margins->SetRight(30);
  margins->SetBottom(40);
  // Changing a margin lays the control out again by itself: right is 400 - 30 = 370, bottom 300 -
  // 40 = 260.
  EXPECT_EQ(client->BoundsRect(), (TRect{10, 20, 370, 260}));
  host->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(client->BoundsRect(), (TRect{10, 20, 170, 60}));

  // Margins larger than the room leave an empty control, not a negative one.
  host->SetBounds(0, 0, 30, 50);
  // The room left would be 30 - 10 - 30 = -10 wide and 50 - 20 - 40 = -10 high; both are held at
  // 0.
  EXPECT_EQ(client->GetWidth(), 0);
  EXPECT_EQ(client->GetHeight(), 0);

  client->SetAlignWithMargins(false);
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 0, 30, 50}));
  // Margins through the published property path a design would use.
  EXPECT_EQ(GetObjectProp(*client, u"Margins"), margins);
}

TEST_F(ControlsTest, EdgeAlignedControlsShareTheClientArea) {
  TCtlProbe* host = Host();
  auto* top = new TCtlProbe(nullptr, host, u"top", &log);
  auto* left = new TCtlProbe(nullptr, host, u"left", &log);
  auto* bottom = new TCtlProbe(nullptr, host, u"bottom", &log);
  auto* right = new TCtlProbe(nullptr, host, u"right", &log);
  auto* client = new TCtlProbe(nullptr, host, u"client", &log);
  // Added in an order other than the layout's.
  client->SetAlign(alClient);
  // The size along the docking edge is set before aligning, because an edge-aligned control keeps
  // its own thickness and takes the other dimension from the parent.
  left->SetWidth(30);
  left->SetAlign(alLeft);
  top->SetHeight(20);
  top->SetAlign(alTop);
  bottom->SetHeight(10);
  bottom->SetAlign(alBottom);
  right->SetWidth(15);
  right->SetAlign(alRight);
  right->SetAlignWithMargins(true);
  right->GetMargins()->SetLeft(1);
  right->GetMargins()->SetTop(2);
  right->GetMargins()->SetRight(3);
  right->GetMargins()->SetBottom(4);

  struct Layout {
    int width, height;
    TRect top, bottom, left, right, client;
  };
  // Top and bottom are placed first, across the full width, then left and right between them. At
  // 400 x 300 that leaves y from 20 to 290. The right control ends at 400 - 3 = 397, starts at 397
  // - 15 = 382, and runs from 20 + 2 = 22 to 290 - 4 = 286. With its margins it uses 1 + 15 + 3 =
  // 19, so the client spans 30 to 381.
  const Layout layouts[] = {
      {400, 300, {0, 0, 400, 20}, {0, 290, 400, 300}, {0, 20, 30, 290}, {382, 22, 397, 286}, {30, 20, 381, 290}},
      {200, 100, {0, 0, 200, 20}, {0, 90, 200, 100}, {0, 20, 30, 90}, {182, 22, 197, 86}, {30, 20, 181, 90}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.width) + "x" + std::to_string(l.height));
    host->SetBounds(0, 0, l.width, l.height);
    EXPECT_EQ(top->BoundsRect(), l.top);
    EXPECT_EQ(bottom->BoundsRect(), l.bottom);
    EXPECT_EQ(left->BoundsRect(), l.left);
    EXPECT_EQ(right->BoundsRect(), l.right);
    EXPECT_EQ(client->BoundsRect(), l.client);
  }

  // A hidden control gives its room to the others.
  top->Hide();
  // With the top control hidden the remaining area starts at y = 0; the bottom one still ends it
  // at 90.
  EXPECT_EQ(left->BoundsRect(), (TRect{0, 0, 30, 90}));
  EXPECT_EQ(client->BoundsRect(), (TRect{30, 0, 181, 90}));
  top->Show();
  EXPECT_EQ(client->BoundsRect(), (TRect{30, 20, 181, 90}));

  // A control that leaves frees its room too.
  left->Free();
  // The 30 units on the left go to the client. Being freed also removed the control from the host,
  // which will not free it again.
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 20, 181, 90}));
}

TEST_F(ControlsTest, ResizeRunsOncePerSizeChangeAndNotForMoves) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  child->SetBounds(0, 0, 50, 50);
  // The first SetBounds was itself a size change, so counting starts afresh here.
  child->resizes = 0;
  child->SetBounds(10, 10, 50, 50);
  EXPECT_EQ(child->resizes, 0);
  child->SetBounds(10, 10, 60, 50);
  EXPECT_EQ(child->resizes, 1);
  child->SetBounds(10, 10, 60, 50);
  EXPECT_EQ(child->resizes, 1);

  child->SetAlign(alClient);
  // One step from 60 x 50 to 400 x 300, reported once although the position changed as well.
  EXPECT_EQ(child->resizes, 2);
  host->HandleNeeded();
  host->SetBounds(0, 0, 500, 400);
  // Creating the windows in between added nothing; the one new call comes from the host's resize.
  EXPECT_EQ(child->resizes, 3);
  // The window is already where the control is when OnResize runs.
  child->OnResize = [child](TObject*) {
    // This handler replaces the probe's counting one. The window must be moved before the event is
    // raised, or the two rectangles would differ here.
    EXPECT_EQ(AsTRect(WindowBounds(child->WindowHandle())), child->BoundsRect());
  };
  host->SetBounds(0, 0, 300, 200);
}

TEST_F(ControlsTest, FocusChangesRaiseEnterAndExit) {
  TCtlProbe* host = Host();
  auto* first = new TCtlProbe(nullptr, host, u"first", &log);
  auto* second = new TCtlProbe(nullptr, host, u"second", &log);
  host->HandleNeeded();
  log.clear();

  first->SetFocus();
  EXPECT_TRUE(first->Focused());
  // The control did not make this call, so it has to learn of the change from the window's focus
  // messages.
  SetFocus(second->WindowHandle());  // the runtime's call, as another part of the program would
  EXPECT_TRUE(second->Focused());
  EXPECT_FALSE(first->Focused());
  runtime::InjectInput(first->WindowHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
  EXPECT_TRUE(first->Focused());
  // A click on the focused control changes nothing.
  runtime::InjectInput(first->WindowHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
  // The control that loses the focus reports before the one that gains it, and the second click
  // adds no line.
  EXPECT_EQ(log, (std::vector<std::string>{"enter first", "exit first", "enter second", "exit second",
                                           "enter first"}));

  // Disabling the focused control takes the focus away.
  log.clear();
  first->SetEnabled(false);
  EXPECT_FALSE(first->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"exit first"}));
  EXPECT_FALSE(first->CanFocus());
  // CanFocus is the question to ask first: SetFocus on a control that cannot take the focus raises
  // an error rather than doing nothing.
  EXPECT_THROW(first->SetFocus(), EInvalidOperation);
  host->Hide();
  // The second control is itself visible and enabled; its hidden parent is enough to rule it out.
  EXPECT_FALSE(second->CanFocus());
  EXPECT_THROW(second->SetFocus(), EInvalidOperation);
}

TEST_F(ControlsTest, HandledContextPopupStopsThere) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  child->SetBounds(10, 20, 100, 50);
  // Owned by the host, so the menu goes when TearDown frees the host.
  auto* menu = new TRecordingPopupMenu(host);
  child->SetPopupMenu(menu);
  child->handleContextPopup = true;
  child->HandleNeeded();

  runtime::InjectInput(child->WindowHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  // Releasing the right button leads to the context request, with the position still in the
  // child's client coordinates. The creation lines appear because the log was not cleared.
  EXPECT_EQ(log, (std::vector<std::string>{"create host", "create child", "popup child at 5,6"}));
  EXPECT_TRUE(menu->shownAt.empty());
}

TEST_F(ControlsTest, UnhandledContextPopupShowsThePopupMenu) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  child->SetBounds(10, 20, 100, 50);
  auto* menu = new TRecordingPopupMenu(host);
  child->SetPopupMenu(menu);
  EXPECT_EQ(child->GetPopupMenu(), menu);
  child->HandleNeeded();
  log.clear();

  // From the mouse: the menu opens where the button was released.
  runtime::InjectInput(child->WindowHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(log, (std::vector<std::string>{"popup child at 5,6"}));
  ASSERT_EQ(menu->shownAt.size(), 1U);
  // The menu wants screen coordinates: host, child and click add up to 100 + 10 + 5 = 115 and 50 +
  // 20 + 6 = 76.
  EXPECT_EQ(menu->shownAt[0], (TPoint{115, 76}));
  EXPECT_EQ(menu->shownFor[0], child);

  // From the keyboard: the menu opens over the control's centre.
  log.clear();
  // A position of (-1, -1) marks a request from the keyboard. The handler receives it unchanged,
  // so it has to expect this value.
  SendMessageW(child->WindowHandle(), WM_CONTEXTMENU, child->WindowHandle(), MAKELPARAM(-1, -1));
  EXPECT_EQ(log, (std::vector<std::string>{"popup child at -1,-1"}));
  ASSERT_EQ(menu->shownAt.size(), 2U);
  // Half of the child's 100 x 50 is added to its origin: 100 + 10 + 50 = 160 and 50 + 20 + 25 =
  // 95.
  EXPECT_EQ(menu->shownAt[1], (TPoint{160, 95}));

  // The menu going away leaves no dangling reference.
  menu->Free();
  EXPECT_EQ(child->GetPopupMenu(), nullptr);
  log.clear();
  SendMessageW(child->WindowHandle(), WM_CONTEXTMENU, child->WindowHandle(), MAKELPARAM(115, 76));
  // This message carries a screen position, converted for whichever control is asked: (115, 76) is
  // (5, 6) in the child and (15, 26) in the host. With its menu gone the child passes the request
  // on.
  EXPECT_EQ(log, (std::vector<std::string>{"popup child at 5,6", "popup host at 15,26"}));
}

TEST_F(ControlsTest, UnhandledContextPopupWithoutMenuGoesToTheParent) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  child->SetBounds(10, 20, 100, 50);
  auto* silent = new TRecordingPopupMenu(host);
  // Without automatic popup the menu stays assigned to the control but is passed over by a context
  // request.
  silent->SetAutoPopup(false);
  host->handleContextPopup = true;
  child->HandleNeeded();
  log.clear();

  runtime::InjectInput(child->WindowHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  // The child's offset of (10, 20) is added on the way up, so the host sees the same screen point
  // in its own coordinates.
  EXPECT_EQ(log, (std::vector<std::string>{"popup child at 5,6", "popup host at 15,26"}));

  // A menu that does not pop up by itself counts as none.
  child->SetPopupMenu(silent);
  log.clear();
  runtime::InjectInput(child->WindowHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(log, (std::vector<std::string>{"popup child at 5,6", "popup host at 15,26"}));
  EXPECT_TRUE(silent->shownAt.empty());
}

TEST_F(ControlsTest, VisibleAndEnabledReachTheWindow) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  auto* hiddenEarly = new TCtlProbe(nullptr, host, u"hiddenEarly", &log);
  hiddenEarly->Hide();
  hiddenEarly->SetEnabled(false);
  host->HandleNeeded();
  const HWND hwnd = child->WindowHandle();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  // The state set before the window existed is the window's from the start.
  EXPECT_FALSE(IsWindowVisible(hiddenEarly->WindowHandle()));
  // A window is made for a hidden or disabled control too; it merely starts out in that state.
  EXPECT_FALSE(IsWindowEnabled(hiddenEarly->WindowHandle()));

  child->Hide();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  child->Show();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  child->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  child->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(hwnd));

  // Through the published properties as well.
  SetPropValue(*child, u"Visible", Variant(u"False"));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  SetPropValue(*child, u"Enabled", Variant(0));
  EXPECT_FALSE(IsWindowEnabled(hwnd));

  // A visible child of a hidden parent is not visible on screen.
  child->Show();
  host->Hide();
  // GetVisible reports the control's own flag, while IsWindowVisible also takes the parent windows
  // into account.
  EXPECT_TRUE(child->GetVisible());
  EXPECT_FALSE(IsWindowVisible(hwnd));

  // Re-created windows keep the state.
  child->RecreateWnd();
  // The child was last disabled through the property above, and the new window has to take that
  // from the control.
  EXPECT_FALSE(IsWindowEnabled(child->WindowHandle()));
  host->Show();
  EXPECT_TRUE(IsWindowVisible(child->WindowHandle()));
}

TEST_F(ControlsTest, FreeingAParentFreesItsChildrenAndTheirWindows) {
  // Built without the Host helper, because the test frees it itself and TearDown would free it a
  // second time.
  auto* host = new TCtlProbe(nullptr, nullptr, u"host", &log);
  host->topLevel = true;
  auto* panel = new TCtlProbe(nullptr, host, u"panel", &log);
  auto* inner = new TCtlProbe(nullptr, panel, u"inner", &log);
  new TCtlProbe(nullptr, host, u"second", &log);
  inner->HandleNeeded();
  const std::vector<HWND> windows = {host->WindowHandle(), panel->WindowHandle(), inner->WindowHandle()};
  EXPECT_EQ(TCtlProbe::live, 4);
  // Puts the focus on the control about to be freed, so the check below can tell that the focus
  // does not stay on a dead window.
  inner->SetFocus();

  // A child freed alone leaves its parent and takes its window along.
  const HWND innerWindow = inner->WindowHandle();
  inner->Free();
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_FALSE(IsWindow(innerWindow));
  EXPECT_EQ(GetFocus(), 0U);

  host->Free();
  EXPECT_EQ(TCtlProbe::live, 0);
  // The inner handle died earlier; it stays in the list to show that it has not come back to life.
  for (HWND hwnd : windows) EXPECT_FALSE(IsWindow(hwnd)) << hwnd;
}

TEST_F(ControlsTest, ChildOwnedByAnotherComponentIsFreedOnceWithItsParent) {
  TComponent owner(nullptr);
  auto* host = new TCtlProbe(&owner, nullptr, u"host", &log);
  host->topLevel = true;
  auto* child = new TCtlProbe(&owner, host, u"child", &log);
  child->HandleNeeded();
  // The child has both an owner and a parent, and the parent frees it first. It has to leave the
  // owner's list as it goes, or the owner would free it again at the end of the test.
  host->Free();
  EXPECT_EQ(TCtlProbe::live, 0);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(ControlsTest, WindowDestroyedFromOutsideIsForgotten) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  const HWND hwnd = child->Handle();
  // WM_CLOSE's default destroys the window.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  // The control did not destroy the window itself, so it must notice the loss and drop its handle;
  // keeping it would make the next request return a dead window.
  EXPECT_FALSE(child->HandleAllocated());
  // Asked again, the control makes a new one.
  const HWND again = child->Handle();
  EXPECT_TRUE(IsWindow(again));
  EXPECT_EQ(GetParent(again), host->WindowHandle());
}

TEST_F(ControlsTest, ClientAndScreenCoordinates) {
  TCtlProbe* host = Host();
  auto* child = new TCtlProbe(nullptr, host, u"child", &log);
  child->SetBounds(10, 20, 100, 50);
  // Without windows from the bounds, with windows from the window manager.
  EXPECT_EQ(child->ClientToScreen({1, 2}), (TPoint{111, 72}));
  child->HandleNeeded();
  EXPECT_EQ(child->ClientToScreen({1, 2}), (TPoint{111, 72}));
  EXPECT_EQ(child->ScreenToClient({111, 72}), (TPoint{1, 2}));
}

// --- the UI pack's base control ------------------------------------------

class TCtlPackProbe : public TVuvCustomControl {
  VUV_CLASS(TCtlPackProbe, TVuvCustomControl)

 public:
  using TVuvCustomControl::TVuvCustomControl;
  int afterResize = 0;
  std::vector<std::pair<double, double>> scaleChanges;
  std::pair<int, int> sizeSeen{};

 protected:
  void UpdateControlAfterResize() override {
    ++afterResize;
    // Reads the size from inside the hook, which shows that the new width and height are already
    // in place when it is called.
    sizeSeen = {GetWidth(), GetHeight()};
  }
  // The new factor comes first and the old one second; the recorded pairs keep that order.
  void ChangeScale(double ANewScaleFactor, double AOldScaleFactor) override {
    scaleChanges.emplace_back(ANewScaleFactor, AOldScaleFactor);
  }
};

VUV_REGISTER_CLASS(TCtlPackProbe) {}

// Lets a test set the owner's reading and loading flags one at a time.
class TCtlStateOwner : public TComponent {
 public:
  using TComponent::TComponent;
  using TComponent::SetComponentStateItem;
};

// WM_DPICHANGED carries the resolution in both halves, for the two axes, and they are equal here.
WPARAM DpiWParam(int dpi) { return static_cast<WPARAM>(MAKELPARAM(dpi, dpi)); }

TEST_F(ControlsTest, PackControlKnowsWhenItIsAtDesignTime) {
  struct Case {
    bool designing, owned, ownerReading, ownerLoading;
    bool designTime;
  };
  // Design time needs the control to be designing and to have an owner that is neither reading nor
  // loading, so exactly one of the six rows is true.
  const Case cases[] = {
      {false, true, false, false, false}, {true, false, false, false, false}, {true, true, false, false, true},
      {true, true, true, false, false},   {true, true, false, true, false},   {true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.designing) + std::to_string(c.owned) + std::to_string(c.ownerReading) +
                 std::to_string(c.ownerLoading));
    // Declared before the control, so the control is destroyed first and leaves its owner while
    // that still exists.
    TCtlStateOwner owner(nullptr);
    TCtlPackProbe control(c.owned ? &owner : nullptr);
    // Set on the control itself, since the owner here is not designing and would pass nothing on.
    if (c.designing) control.SetDesigning(true);
    owner.SetComponentStateItem(csReading, c.ownerReading);
    owner.SetComponentStateItem(csLoading, c.ownerLoading);
    EXPECT_EQ(control.IsDesigning(), c.designing);
    EXPECT_EQ(control.IsDesignTime(), c.designTime);
  }
}

TEST_F(ControlsTest, ScalePaintValueRoundsTheFactorToHundredthsAndTheResultHalfAwayFromZero) {
  TCtlProbe* host = Host();
  auto* control = new TCtlPackProbe(nullptr);
  control->SetParent(host);
  const HWND hwnd = control->Handle();
  EXPECT_EQ(control->GetPaintScaleFactor(), 1.0);

  struct Case {
    int dpi;
    int value;
    int scaled;
  };
  // The factor is rounded to two decimals before multiplying. At 97 dpi, 1.0104 becomes 1.01, and
  // 50 * 1.01 = 50.5 gives 51, with -50 giving -51. At 120 dpi, 2 * 1.25 = 2.5 gives 3, where
  // rounding to even would give 2, and 101 * 1.25 = 126.25 gives 126.
  const Case cases[] = {
      {96, 7, 7},      {96, -7, -7},    {96, 0, 0},                                           // 1.00
      {120, 1, 1},     {120, 2, 3},     {120, 3, 4},    {120, -2, -3}, {120, 10, 13},         // 1.25
      {120, 101, 126}, {144, 1, 2},     {144, 3, 5},    {144, -1, -2}, {144, -3, -5},         // 1.50
      {168, 1, 2},     {168, 2, 4},     {168, 3, 5},    {168, -2, -4}, {168, 4, 7},           // 1.75
      {192, 3, 6},     {192, -7, -14},  {192, 0, 0},                                          // 2.00
      {100, 100, 104}, {100, 25, 26},   {97, 50, 51},   {97, -50, -51},                       // 1.0417, 1.0104
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dpi " + std::to_string(c.dpi) + ", value " + std::to_string(c.value));
    SendMessageW(hwnd, WM_DPICHANGED, DpiWParam(c.dpi), 0);
    // The factor reported is the exact quotient; the rounding to hundredths belongs to
    // ScalePaintValue alone.
    EXPECT_DOUBLE_EQ(control->GetPaintScaleFactor(), c.dpi / 96.0);
    EXPECT_EQ(control->ScalePaintValue(c.value), c.scaled);
  }
}

TEST_F(ControlsTest, DpiChangeCallsChangeScaleWithTheNewAndOldFactors) {
  TCtlProbe* host = Host();
  auto* control = new TCtlPackProbe(nullptr);
  control->SetParent(host);
  const HWND hwnd = control->Handle();
  EXPECT_TRUE(control->scaleChanges.empty());  // created at 96 dpi: nothing to change

  SendMessageW(hwnd, WM_DPICHANGED, DpiWParam(144), 0);
  SendMessageW(hwnd, WM_DPICHANGED, DpiWParam(144), 0);  // unchanged: no call
  SendMessageW(hwnd, WM_DPICHANGED, DpiWParam(96), 0);
  SendMessageW(hwnd, WM_DPICHANGED, 0, 0);  // no resolution: ignored
  // 144 / 96 = 1.5. Four messages give two calls, and the pairs chain: the old factor of the
  // second is the new one of the first.
  const std::vector<std::pair<double, double>> expected = {{1.5, 1.0}, {1.0, 1.5}};
  EXPECT_EQ(control->scaleChanges, expected);
  EXPECT_EQ(control->GetPaintScaleFactor(), 1.0);
}

TEST_F(ControlsTest, UpdateControlAfterResizeRunsAfterEverySizeChange) {
  TCtlProbe* host = Host();
  auto* control = new TCtlPackProbe(nullptr);
  control->SetParent(host);
  control->SetBounds(0, 0, 50, 40);
  EXPECT_EQ(control->afterResize, 1);
  control->SetBounds(5, 5, 50, 40);  // a move is no size change
  EXPECT_EQ(control->afterResize, 1);
  control->SetWidth(60);
  EXPECT_EQ(control->afterResize, 2);
  EXPECT_EQ(control->sizeSeen, (std::pair<int, int>{60, 40}));

  // Through alignment, and through the window manager.
  control->SetAlign(alClient);
  // From 60 x 40 to the host's 400 x 300 in one step, so the hook runs once.
  EXPECT_EQ(control->afterResize, 3);
  EXPECT_EQ(control->sizeSeen, (std::pair<int, int>{400, 300}));
  host->SetBounds(0, 0, 320, 240);
  EXPECT_EQ(control->afterResize, 4);
  EXPECT_EQ(control->sizeSeen, (std::pair<int, int>{320, 240}));
  // The control's own window is not addressed here: the host's new size reaches it through the
  // alignment. Asking for the handle creates the windows, which does not count as a resize.
  MoveWindow(host->Handle(), 0, 0, 300, 200, TRUE);
  EXPECT_EQ(control->afterResize, 5);
  EXPECT_EQ(control->sizeSeen, (std::pair<int, int>{300, 200}));
  // The alignment has to go first, or the parent's layout would overrule the size given to the
  // window next.
  control->SetAlign(alNone);
  MoveWindow(control->Handle(), 0, 0, 90, 80, TRUE);
  EXPECT_EQ(control->afterResize, 6);
  EXPECT_EQ(control->sizeSeen, (std::pair<int, int>{90, 80}));
  // A resize that starts at the control's own window is carried back into the control's bounds.
  EXPECT_EQ(control->BoundsRect(), (TRect{0, 0, 90, 80}));
}

}  // namespace
