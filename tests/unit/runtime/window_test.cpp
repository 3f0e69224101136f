/*
 * Exercises the window layer from both sides: what window procedures receive and what the back end
 * is told. The fixture installs a recording back end before a test makes windows, and gives the
 * windows a procedure that logs each message before passing it to DefWindowProcW. Tests then act
 * through the window calls and compare the log, the recorded calls and the queried state. Windows
 * must be gone before the back end can be exchanged, which sets the order of teardown. The last
 * test stands outside the fixture and checks the headless back end.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/window/messages.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"

namespace {

constexpr HWND kNoSuchWindow = 987654321;
// The recording back end puts a top-level window's client area this far from
// its bounds' origin, as a frame would, so a test sees whether it was asked.
constexpr POINT kFrame{2, 30};

// The meaning of argument depends on kind: the parent for "created", the new parent for "parent",
// and 1 or 0 for "visible". Elsewhere it stays 0, so an expected call can be written with two
// values, as in {"focus", a}.
struct BackendCall {
  std::string kind;
  HWND hwnd = 0;
  HWND argument = 0;
  friend bool operator==(const BackendCall&, const BackendCall&) = default;
  friend std::ostream& operator<<(std::ostream& out, const BackendCall& call) {
    return out << call.kind << '(' << call.hwnd << ", " << call.argument << ')';
  }
};

// Logs notifications under a mutex, because windows may be created and destroyed on threads other
// than the one reading the log. Waiting and message boxes are handed to a headless back end, so
// they work without a display.
class RecordingBackend final : public runtime::WindowBackend {
 public:
  const char* Name() const override { return "recording"; }
  // The bounds are kept as well as the call, since ClientOriginOnScreen answers from them;
  // BoundsChanged keeps them current.
  void WindowCreated(HWND hwnd, const WindowCreateParams& params) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"created", hwnd, params.parent});
    bounds_[hwnd] = params.bounds;
  }
  void WindowDestroyed(HWND hwnd) override { Record("destroyed", hwnd); }
  void ParentChanged(HWND hwnd, HWND newParent) override { Record("parent", hwnd, newParent); }
  void BoundsChanged(HWND hwnd, const RECT& bounds) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"bounds", hwnd, 0});
    bounds_[hwnd] = bounds;
  }
  // The flag is stored in the handle field, so showing a window is recorded with argument 1 and
  // hiding it with 0.
  void VisibilityChanged(HWND hwnd, bool visible) override { Record("visible", hwnd, visible); }
  void FocusChanged(HWND hwnd) override { Record("focus", hwnd); }
  void TextChanged(HWND hwnd, const String&) override { Record("text", hwnd); }
  void Invalidated(HWND hwnd) override { Record("invalidated", hwnd); }
  void CursorChanged(HWND hwnd, const std::string&) override { Record("cursor", hwnd); }
  // Bounds starting at (100, 50) give a client origin of (102, 80). A handle never recorded gets
  // an empty rectangle from operator[], and so the bare frame offset.
  POINT ClientOriginOnScreen(HWND topLevel) override {
    std::lock_guard lock(mutex_);
    const RECT& bounds = bounds_[topLevel];
    return POINT{bounds.left + kFrame.x, bounds.top + kFrame.y};
  }
  // Differs from the 96 that the headless back end gives, so a test can tell which of the two was
  // asked.
  UINT Dpi(HWND) override { return 144; }
  void Wait(int wakeFd, int timeoutMs) override { display_->Wait(wakeFd, timeoutMs); }
  void ProcessPending() override {}
  int MessageBox(HWND owner, const String& text, const String& caption, UINT type) override {
    return display_->MessageBox(owner, text, caption, type);
  }
  UINT TrackPopupMenu(const std::vector<PopupMenuItem>&, POINT, HWND) override { return 0; }

  // Returns a copy made under the lock, in the order the calls came, so a caller can compare it
  // while other threads go on recording.
  std::vector<BackendCall> Calls(const std::string& kind) {
    std::lock_guard lock(mutex_);
    std::vector<BackendCall> matching;
    for (const BackendCall& call : calls_) {
      if (call.kind == kind) matching.push_back(call);
    }
    return matching;
  }

 private:
  void Record(const char* kind, HWND hwnd, HWND argument = 0) {
    std::lock_guard lock(mutex_);
    calls_.push_back({kind, hwnd, argument});
  }

  std::unique_ptr<runtime::WindowBackend> display_ = runtime::CreateHeadlessWindowBackend();
  std::mutex mutex_;
  std::vector<BackendCall> calls_;
  std::map<HWND, RECT> bounds_;
};

struct Sent {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  friend bool operator==(const Sent&, const Sent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Sent& sent) {
    return out << "{hwnd " << sent.hwnd << ", 0x" << std::hex << sent.message << std::dec << ", "
               << sent.wParam << ", " << sent.lParam << '}';
  }
};

// A timeout of 0 makes poll answer at once, so this looks at the descriptor's present state
// without waiting for it or consuming anything.
bool WakeFdReadable() {
  pollfd entry{runtime::MessageQueueWakeFd(), POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

// Empties the calling thread's queue. Runtime tasks are dispatched so that their work is still
// done; other messages are dropped, and a pending WM_PAINT counts as handled once it is taken.
void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_RUNTIME_TASK) DispatchMessageW(&msg);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recorder = std::make_unique<RecordingBackend>();
    backend_ = recorder.get();
    // SetWindowBackend hands back the offered back end when it refuses the change, which it does
    // while windows exist. Getting our own recorder back therefore means that windows of an
    // earlier test are still alive.
    const auto previous = runtime::SetWindowBackend(std::move(recorder));
    ASSERT_NE(previous.get(), backend_) << "another test left windows behind";
    DrainQueue();
  }

  // The destroy actions go first, so that closing the leftover windows does not set them off
  // again. The windows must then be gone before the back end is reset, because a change is refused
  // while windows exist. After the reset backend_ must not be used.
  void TearDown() override {
    onDestroy_.clear();
    for (HWND hwnd : GetChildWindows(0)) DestroyWindow(hwnd);
    DrainQueue();
    runtime::SetWindowBackend(nullptr);
  }

  // Logs every message, runs the window's WM_DESTROY action if it has one,
  // and leaves the rest to DefWindowProcW.
  WindowProc Logger() {
    // The procedure holds a pointer to the fixture, so windows made with it have to be destroyed
    // before the fixture goes; TearDown sees to that.
    return [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      log_.push_back({hwnd, message, wParam, lParam});
      if (message == WM_DESTROY) {
        if (const auto action = onDestroy_.find(hwnd); action != onDestroy_.end()) {
          // Runs a copy, so the action stays valid even if the map is changed while it runs.
          const auto run = action->second;
          run();
        }
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
  }

  // Creating a window already sends messages into log_, so tests that count what follows clear the
  // log after calling this.
  HWND Make(HWND parent, RECT bounds, bool visible = false) {
    WindowCreateParams params;
    params.parent = parent;
    params.className = u"TTestWindow";
    params.text = u"caption";
    params.bounds = bounds;
    params.visible = visible;
    params.proc = Logger();
    return CreateWindowW(params);
  }

  // Filters the log by message but keeps the order of arrival across the whole set, so a test can
  // check that one kind of message came before another.
  std::vector<Sent> Logged(std::initializer_list<UINT> messages) const {
    std::vector<Sent> matching;
    for (const Sent& sent : log_) {
      const bool wanted = std::find(messages.begin(), messages.end(), sent.message) != messages.end();
      if (wanted) matching.push_back(sent);
    }
    return matching;
  }

  std::vector<HWND> Receivers(UINT message) const {
    std::vector<HWND> receivers;
    for (const Sent& sent : log_) {
      if (sent.message == message) receivers.push_back(sent.hwnd);
    }
    return receivers;
  }

  int CountOf(HWND hwnd, UINT message) const {
    return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const Sent& sent) {
      return sent.hwnd == hwnd && sent.message == message;
    }));
  }

  RecordingBackend* backend_ = nullptr;
  std::vector<Sent> log_;
  // Keyed by window handle. An action stays in the map after it has run, so a second WM_DESTROY to
  // the same window would run it again.
  std::map<HWND, std::function<void()>> onDestroy_;
};

TEST_F(WindowTest, CreateAndDestroyFollowThePlatformOrder) {
  const HWND parent = Make(0, {0, 0, 100, 100});
  const HWND first = Make(parent, {0, 0, 10, 10});
  const HWND grandchild = Make(first, {0, 0, 5, 5});
  const HWND second = Make(parent, {0, 0, 10, 10});
  ASSERT_TRUE(parent && first && grandchild && second);
  // Each WM_CREATE is sent before CreateWindowW returns, so the log follows the order of the Make
  // calls.
  EXPECT_EQ(Receivers(WM_CREATE), (std::vector<HWND>{parent, first, grandchild, second}));
  EXPECT_EQ(GetChildWindows(parent), (std::vector<HWND>{first, second}));
  EXPECT_EQ(GetParent(grandchild), first);
  EXPECT_EQ(GetClassNameString(first), u"TTestWindow");
  EXPECT_EQ(GetWindowTextString(first), u"caption");
  EXPECT_EQ(GetWindowThreadId(first), GetCurrentThreadId());
  EXPECT_EQ(backend_->Calls("created").size(), 4u);

  log_.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // WM_DESTROY goes to a parent before its children; the records go children first.
  EXPECT_EQ(Receivers(WM_DESTROY), (std::vector<HWND>{parent, first, grandchild, second}));
  EXPECT_EQ(backend_->Calls("destroyed"), (std::vector<BackendCall>{{"destroyed", grandchild},
                                                                    {"destroyed", first},
                                                                    {"destroyed", second},
                                                                    {"destroyed", parent}}));
  for (HWND hwnd : {parent, first, grandchild, second}) EXPECT_FALSE(IsWindow(hwnd));
  // A second destroy of the same handle is refused and does not repeat the first.
  EXPECT_FALSE(DestroyWindow(parent));

  // Handles are never handed out twice.
  const HWND next = Make(0, {});
  EXPECT_GT(next, second);
}

TEST_F(WindowTest, DestroyIsSafeFromInsideWindowProcedures) {
  // kRoles is not a window; it counts the roles and sizes the array of handles below.
  enum Role { kParent, kFirst, kSecond, kSibling, kRoles };
  struct Case {
    const char* name;
    Role destroyed;
    Role actor;   // destroys `target` from its WM_DESTROY
    Role target;
    // Windows that must no longer exist when the outer DestroyWindow returns; the rest must be
    // untouched.
    std::vector<Role> gone;
  };
  const Case cases[] = {
      {"itself", kParent, kParent, kParent, {kParent, kFirst, kSecond}},
      {"a sibling", kParent, kParent, kSibling, {kParent, kFirst, kSecond, kSibling}},
      {"its own child", kParent, kParent, kSecond, {kParent, kFirst, kSecond}},
      {"its parent", kFirst, kFirst, kParent, {kParent, kFirst, kSecond}},
      {"the parent already going", kParent, kFirst, kParent, {kParent, kFirst, kSecond}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND windows[kRoles];
    windows[kParent] = Make(0, {0, 0, 100, 100});
    windows[kFirst] = Make(windows[kParent], {0, 0, 10, 10});
    windows[kSecond] = Make(windows[kParent], {0, 0, 10, 10});
    windows[kSibling] = Make(0, {0, 0, 100, 100});
    const HWND target = windows[c.target];
    // Captures the handle by value, since the array it comes from lives only for this round of the
    // loop.
    onDestroy_[windows[c.actor]] = [target] { DestroyWindow(target); };
    // The first child is among the destroyed windows in all five cases, so the focus must be clear
    // at the end whichever way its window goes.
    SetFocus(windows[kFirst]);
    ASSERT_EQ(GetFocus(), windows[kFirst]);
    log_.clear();

    EXPECT_TRUE(DestroyWindow(windows[c.destroyed]));
    for (int role = 0; role < kRoles; ++role) {
      const bool gone = std::find(c.gone.begin(), c.gone.end(), role) != c.gone.end();
      EXPECT_EQ(IsWindow(windows[role]), gone ? FALSE : TRUE) << "role " << role;
      // The count shows that a nested destroy of a window already on its way out does not send
      // WM_DESTROY again. In "itself", the parent calls DestroyWindow on its own handle from
      // WM_DESTROY and still gets the message once.
      EXPECT_EQ(CountOf(windows[role], WM_DESTROY), gone ? 1 : 0) << "role " << role;
    }
    EXPECT_EQ(GetFocus(), 0u);
    onDestroy_.clear();
    // The sibling survives four of the five cases and would otherwise stay around into the next
    // round.
    for (HWND hwnd : GetChildWindows(0)) DestroyWindow(hwnd);
  }
}

TEST_F(WindowTest, CreateIsSafeFromInsideWindowProcedures) {
  const auto makeWith = [](WindowProc proc, HWND parent = 0) {
    WindowCreateParams params;
    params.parent = parent;
    params.proc = std::move(proc);
    return CreateWindowW(params);
  };

  HWND child = 0;
  // The child is made while the parent's own CreateWindowW is still running, so the parent's
  // handle must already be valid as a parent by the time WM_CREATE arrives.
  const HWND parent = makeWith([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CREATE) child = makeWith({}, hwnd);
    return 0;
  });
  ASSERT_NE(parent, 0u);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(GetChildWindows(parent), std::vector<HWND>{child});

  // -1 from WM_CREATE refuses the window; destroying itself there does too.
  HWND refused = 0;
  int refusedDestroys = 0;
  // The handle is noted from within the procedure, because the caller gets only 0 for a refused
  // window. The refused window still receives one WM_DESTROY, so a procedure can release what it
  // set up in WM_CREATE.
  EXPECT_EQ(makeWith([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
              refused = hwnd;
              if (message == WM_DESTROY) ++refusedDestroys;
              return message == WM_CREATE ? -1 : 0;
            }),
            0u);
  EXPECT_FALSE(IsWindow(refused));
  EXPECT_EQ(refusedDestroys, 1);
  HWND selfDestroyed = 0;
  EXPECT_EQ(makeWith([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
              selfDestroyed = hwnd;
              if (message == WM_CREATE) DestroyWindow(hwnd);
              return 0;
            }),
            0u);
  EXPECT_FALSE(IsWindow(selfDestroyed));

  // A window on its way out takes no new children.
  HWND lateChild = 1;
  const HWND dying = makeWith([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY) lateChild = makeWith({}, hwnd);
    return 0;
  });
  ASSERT_TRUE(DestroyWindow(dying));
  EXPECT_EQ(lateChild, 0u);
  EXPECT_EQ(makeWith({}, kNoSuchWindow), 0u);
  // Only the first window of this test is left at the top level; neither the refused windows nor
  // the destroyed one left an entry in the list.
  EXPECT_EQ(GetChildWindows(0), std::vector<HWND>{parent});
}

TEST_F(WindowTest, MoveSendsMoveAndSizeOnlyForWhatChanged) {
  // The four numbers are a position and a size, while bounds holds edges: x 15 with width 100 ends
  // at a right edge of 115. A width of -5 is taken as 0, so left and right are both 10.
  struct Case {
    const char* name;
    int x, y, width, height;
    std::vector<Sent> expected;  // hwnd filled in per case
    RECT bounds;
  };
  const Case cases[] = {
      {"same bounds", 10, 20, 100, 50, {}, {10, 20, 110, 70}},
      {"moved only", 15, 25, 100, 50, {{0, WM_MOVE, 0, MAKELPARAM(15, 25)}}, {15, 25, 115, 75}},
      {"sized only", 10, 20, 200, 60, {{0, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 60)}}, {10, 20, 210, 80}},
      {"both, move first", 0, 0, 1, 1,
       {{0, WM_MOVE, 0, MAKELPARAM(0, 0)}, {0, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1, 1)}},
       {0, 0, 1, 1}},
      {"negative size becomes empty", 10, 20, -5, 50,
       {{0, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 50)}},
       {10, 20, 10, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND hwnd = Make(0, {10, 20, 110, 70});
    log_.clear();
    EXPECT_TRUE(MoveWindow(hwnd, c.x, c.y, c.width, c.height, TRUE));
    std::vector<Sent> expected = c.expected;
    // The handle is not known when the table is written, so the expected messages get it here
    // before they are compared.
    for (Sent& sent : expected) sent.hwnd = hwnd;
    EXPECT_EQ(Logged({WM_MOVE, WM_SIZE}), expected);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect, c.bounds);
    ASSERT_TRUE(GetClientRect(hwnd, &rect));
    // The client rectangle starts at 0, 0 and has the size of the bounds: edges 10 and 210 give a
    // width of 200.
    EXPECT_EQ(rect, (RECT{0, 0, c.bounds.Width(), c.bounds.Height()}));
    const auto told = backend_->Calls("bounds");
    // The back end hears once of a change, even where the window gets both WM_MOVE and WM_SIZE,
    // and not at all when the bounds stay the same.
    EXPECT_EQ(std::count(told.begin(), told.end(), BackendCall{"bounds", hwnd}), expected.empty() ? 0 : 1);
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowTest, TheCursorIsTheWindowsOwnAndTheBackendHearsOfChanges) {
  const HWND parent = Make(0, {0, 0, 100, 100}, true);
  const HWND child = Make(parent, {0, 0, 10, 10}, true);
  EXPECT_EQ(GetWindowCursor(child), "default");

  EXPECT_EQ(SetWindowCursor(child, "pointer"), TRUE);
  EXPECT_EQ(SetWindowCursor(child, "pointer"), TRUE);  // no change, nothing to tell
  EXPECT_EQ(GetWindowCursor(child), "pointer");
  EXPECT_EQ(GetWindowCursor(parent), "default") << "children do not lend their shape";
  EXPECT_EQ(backend_->Calls("cursor"), (std::vector<BackendCall>{{"cursor", child}}));

  DestroyWindow(child);
  EXPECT_EQ(SetWindowCursor(child, "text"), FALSE);
  // An empty name marks a window that does not exist; a live one with no shape set answers
  // "default".
  EXPECT_EQ(GetWindowCursor(child), "");
  EXPECT_EQ(backend_->Calls("cursor").size(), 1u);
}

TEST_F(WindowTest, ShowWindowReportsChangesAndVisibilityFollowsAncestors) {
  const HWND parent = Make(0, {0, 0, 100, 100}, false);
  const HWND child = Make(parent, {0, 0, 10, 10}, true);
  // The child's own flag is set, but a hidden ancestor keeps it from counting as visible.
  EXPECT_FALSE(IsWindowVisible(child));

  // The return value is the visibility before the call: FALSE for this first show and TRUE for the
  // one below.
  EXPECT_EQ(ShowWindow(parent, SW_SHOW), FALSE);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(ShowWindow(parent, SW_SHOWNORMAL), TRUE);  // no change, no message
  // The child became visible along with its parent, yet only the window whose own flag changed
  // gets the message.
  EXPECT_EQ(Logged({WM_SHOWWINDOW}), (std::vector<Sent>{{parent, WM_SHOWWINDOW, TRUE, 0}}));
  EXPECT_EQ(backend_->Calls("visible"), (std::vector<BackendCall>{{"visible", parent, 1}}));

  // Hiding a focused window hands the focus to its parent.
  ASSERT_EQ(SetFocus(child), 0u);
  log_.clear();
  EXPECT_EQ(ShowWindow(child, SW_HIDE), TRUE);
  EXPECT_FALSE(IsWindowVisible(child));
  EXPECT_EQ(GetFocus(), parent);
  // WM_KILLFOCUS names the window gaining the focus and WM_SETFOCUS the one losing it. The hide
  // message comes before both.
  EXPECT_EQ(Logged({WM_SHOWWINDOW, WM_KILLFOCUS, WM_SETFOCUS}),
            (std::vector<Sent>{{child, WM_SHOWWINDOW, FALSE, 0},
                               {child, WM_KILLFOCUS, parent, 0},
                               {parent, WM_SETFOCUS, child, 0}}));

  log_.clear();
  // With this value ShowWindow does nothing: it returns FALSE although the window is visible, and
  // no message is sent.
  EXPECT_EQ(ShowWindow(parent, 99), FALSE);
  EXPECT_TRUE(IsWindowVisible(parent));
  EXPECT_TRUE(log_.empty());
}

TEST_F(WindowTest, FocusMovesWithMessagesAndSkipsWindowsThatCannotTakeIt) {
  const HWND a = Make(0, {});
  const HWND b = Make(0, {});
  log_.clear();

  EXPECT_EQ(SetFocus(a), 0u);
  // SetFocus returns the window that had the focus before, so the first call gives 0 and this one
  // gives a.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(SetFocus(b), b);  // already there: no messages
  EXPECT_EQ(Logged({WM_SETFOCUS, WM_KILLFOCUS}),
            (std::vector<Sent>{{a, WM_SETFOCUS, 0, 0}, {a, WM_KILLFOCUS, b, 0}, {b, WM_SETFOCUS, a, 0}}));
  EXPECT_EQ(backend_->Calls("focus"), (std::vector<BackendCall>{{"focus", a}, {"focus", b}}));

  // A disabled window cannot take the focus, and loses it when disabled.
  EXPECT_EQ(EnableWindow(a, FALSE), FALSE);
  EXPECT_FALSE(IsWindowEnabled(a));
  // Here 0 means refusal and not "no earlier focus", since b still holds it; the next line tells
  // the two apart.
  EXPECT_EQ(SetFocus(a), 0u);
  EXPECT_EQ(GetFocus(), b);
  log_.clear();
  EXPECT_EQ(EnableWindow(b, FALSE), FALSE);
  EXPECT_EQ(GetFocus(), 0u);
  // The focus is given up before WM_ENABLE arrives, and it goes to no other window, so
  // WM_KILLFOCUS carries 0.
  EXPECT_EQ(Logged({WM_KILLFOCUS, WM_ENABLE}),
            (std::vector<Sent>{{b, WM_KILLFOCUS, 0, 0}, {b, WM_ENABLE, FALSE, 0}}));
  EXPECT_EQ(EnableWindow(a, TRUE), TRUE);  // answers "was disabled"
  EXPECT_EQ(EnableWindow(a, TRUE), FALSE);

  // Nor can a destroyed window; destroying the focused one clears the focus.
  EXPECT_EQ(SetFocus(a), 0u);
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(SetFocus(a), 0u);
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(WindowTest, ParentChangeMovesScreenCoordinatesAndTellsTheBackend) {
  const HWND first = Make(0, {100, 50, 400, 350});
  const HWND panel = Make(first, {10, 20, 110, 120});
  const HWND button = Make(panel, {5, 5, 25, 15});
  const HWND second = Make(0, {300, 200, 500, 400});

  POINT point{1, 1};
  ASSERT_TRUE(ClientToScreen(button, &point));
  // Adds the origins of the button, panel and form and then the frame once, for the top-level
  // window: x is 1 + 5 + 10 + 100 + 2 = 118 and y is 1 + 5 + 20 + 50 + 30 = 106.
  EXPECT_EQ(point, (POINT{1 + 5 + 10 + 100 + kFrame.x, 1 + 5 + 20 + 50 + kFrame.y}));
  ASSERT_TRUE(ScreenToClient(button, &point));
  EXPECT_EQ(point, (POINT{1, 1}));
  point = {0, 0};
  ASSERT_TRUE(ClientToScreen(first, &point));
  EXPECT_EQ(point, (POINT{100 + kFrame.x, 50 + kFrame.y}));

  EXPECT_EQ(SetParent(button, second), panel);
  EXPECT_EQ(GetParent(button), second);
  EXPECT_TRUE(GetChildWindows(panel).empty());
  EXPECT_EQ(GetChildWindows(second), std::vector<HWND>{button});
  point = {0, 0};
  ASSERT_TRUE(ClientToScreen(button, &point));
  // The button keeps its offset of 5, 5, now counted from the new parent, so its origin moves to
  // 307, 235 on the screen.
  EXPECT_EQ(point, (POINT{5 + 300 + kFrame.x, 5 + 200 + kFrame.y}));

  EXPECT_EQ(SetParent(button, 0), second);
  EXPECT_EQ(GetParent(button), 0u);
  const auto topLevel = GetChildWindows(0);
  // Looked up instead of compared as a list, because the two forms are top-level windows too.
  EXPECT_NE(std::find(topLevel.begin(), topLevel.end(), button), topLevel.end());
  EXPECT_EQ(backend_->Calls("parent"),
            (std::vector<BackendCall>{{"parent", button, second}, {"parent", button, 0}}));

  // Refused: a loop, itself, a non-window; nothing changes.
  EXPECT_EQ(SetParent(first, panel), 0u);
  EXPECT_EQ(SetParent(panel, panel), 0u);
  EXPECT_EQ(SetParent(panel, kNoSuchWindow), 0u);
  EXPECT_EQ(GetParent(first), 0u);
  EXPECT_EQ(GetParent(panel), first);
  // Still the two calls from the changes that succeeded; a refused SetParent does not reach the
  // back end.
  EXPECT_EQ(backend_->Calls("parent").size(), 2u);
}

TEST_F(WindowTest, PaintComesOnlyWhenTheQueueIsOtherwiseIdle) {
  const HWND shown = Make(0, {0, 0, 10, 10}, true);
  const HWND hidden = Make(0, {0, 0, 10, 10}, false);
  MSG msg;
  // A window created visible is painted once.
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, shown);
  EXPECT_EQ(msg.message, WM_PAINT);
  // Taking WM_PAINT has validated the window, and the hidden one does not ask for painting, so the
  // queue is empty and the wake descriptor is quiet.
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(WakeFdReadable());

  ASSERT_TRUE(InvalidateRect(shown, nullptr, TRUE));
  EXPECT_TRUE(WakeFdReadable());
  // Posted after the invalidation but delivered before it, because WM_PAINT is offered only when
  // no posted message is left.
  ASSERT_TRUE(PostMessageW(shown, WM_APP, 0, 0));
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP);
  // A range without WM_PAINT leaves it; looking without taking leaves it too.
  EXPECT_FALSE(PeekMessageW(&msg, 0, WM_USER, WM_APP, PM_REMOVE));
  // The look and the take that follow return the same WM_PAINT; only PM_REMOVE uses it up.
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, shown);
  EXPECT_EQ(msg.message, WM_PAINT);
  log_.clear();
  // The window was validated when the message was taken, but dispatching it still reaches the
  // procedure, which is what the count checks.
  DispatchMessageW(&msg);
  EXPECT_EQ(CountOf(shown, WM_PAINT), 1);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));  // taking WM_PAINT validated it
  EXPECT_FALSE(WakeFdReadable());

  // A hidden window is not painted until it shows.
  ASSERT_TRUE(InvalidateRect(hidden, nullptr, TRUE));
  EXPECT_FALSE(WakeFdReadable());
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  ShowWindow(hidden, SW_SHOW);
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hidden);
  EXPECT_EQ(msg.message, WM_PAINT);

  // Invalidation from another thread wakes the owner's loop.
  std::thread([shown] { InvalidateRect(shown, nullptr, FALSE); }).join();
  // The thread has been joined, so the invalidation is already pending. The wait should end on it,
  // and TRUE tells that apart from running into the one-second limit.
  EXPECT_TRUE(WaitMessageTimeout(1000));

  // UpdateWindow paints at once, and only when there is something to paint.
  log_.clear();
  // Paints by calling the procedure directly, so no WM_PAINT is left in the queue afterwards. The
  // second call finds nothing to paint and still returns TRUE.
  EXPECT_TRUE(UpdateWindow(shown));
  EXPECT_TRUE(UpdateWindow(shown));
  EXPECT_EQ(CountOf(shown, WM_PAINT), 1);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(WakeFdReadable());
}

TEST_F(WindowTest, InjectedClickFocusesAndRightReleaseAsksForAContextMenu) {
  const HWND form = Make(0, {100, 50, 400, 350}, true);
  const HWND control = Make(form, {10, 20, 110, 120}, true);
  const HWND disabled = Make(form, {0, 0, 5, 5}, true);
  EnableWindow(disabled, FALSE);

  for (const UINT press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
    SCOPED_TRACE(press);
    // Moves the focus back to the form, so that each of the three buttons has to bring it to the
    // control again.
    SetFocus(form);
    ASSERT_EQ(GetFocus(), form);
    log_.clear();
    runtime::InjectInput(control, press, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(GetFocus(), control);
    // The focus message comes before the press, so a handler for the press already runs in the
    // focused window.
    EXPECT_EQ(Logged({WM_SETFOCUS, press}),
              (std::vector<Sent>{{control, WM_SETFOCUS, form, 0}, {control, press, 0, MAKELPARAM(3, 4)}}));
  }

  // The menu request carries screen coordinates; unhandled, it goes up to the parent.
  log_.clear();
  runtime::InjectInput(control, WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  // Client point 3, 4 becomes 3 + 10 + 100 + 2 = 115 and 4 + 20 + 50 + 30 = 104 on the screen.
  const LPARAM screen = MAKELPARAM(3 + 10 + 100 + kFrame.x, 4 + 20 + 50 + kFrame.y);
  // The first parameter keeps naming the control while the request goes up, so the form can tell
  // which window was clicked.
  EXPECT_EQ(Logged({WM_RBUTTONUP, WM_CONTEXTMENU}),
            (std::vector<Sent>{{control, WM_RBUTTONUP, 0, MAKELPARAM(3, 4)},
                               {control, WM_CONTEXTMENU, control, screen},
                               {form, WM_CONTEXTMENU, control, screen}}));

  // A disabled window gets the press but not the focus; keys go where they are sent.
  log_.clear();
  runtime::InjectInput(disabled, WM_LBUTTONDOWN, 0, 0);
  runtime::InjectInput(form, WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(GetFocus(), control);
  // Compares the whole log, so a stray focus message or a key sent on to the focused control would
  // show up here.
  EXPECT_EQ(log_, (std::vector<Sent>{{disabled, WM_LBUTTONDOWN, 0, 0}, {form, WM_KEYDOWN, 'A', 1}}));
  // Input for a window that does not exist is dropped without disturbing the focus.
  runtime::InjectInput(kNoSuchWindow, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(GetFocus(), control);
}

TEST_F(WindowTest, ExceptionFromAWindowProcedureIsContained) {
  WindowCreateParams params;
  // Answers 7 to messages it does not throw on and never calls DefWindowProcW, so a later 7 shows
  // that the window still reaches its own procedure.
  params.proc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CREATE) throw std::runtime_error("create went wrong");
    if (message == WM_APP) throw std::runtime_error("handler went wrong");
    // An int is not a std::exception and has no text to report, so containing it takes more than a
    // handler for std::exception.
    if (message == WM_APP + 1) throw 42;
    return 7;
  };
  testing::internal::CaptureStderr();
  const HWND hwnd = CreateWindowW(params);  // a failed WM_CREATE answers 0, not -1
  // Starts at -1, so the 0 checked below must be the answer of the contained call.
  LRESULT thrown = -1;
  EXPECT_NO_THROW(thrown = SendMessageW(hwnd, WM_APP, 0, 0));
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP + 1, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_NO_THROW(DispatchMessageW(&msg));
  const std::string reported = testing::internal::GetCapturedStderr();

  ASSERT_NE(hwnd, 0u);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(thrown, 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 7);
  EXPECT_NE(reported.find("create went wrong"), std::string::npos);
  EXPECT_NE(reported.find("handler went wrong"), std::string::npos);
  // This is WM_APP + 1, the message on which the int was thrown; the report can be recognised only
  // by its number.
  EXPECT_NE(reported.find("0x8001"), std::string::npos);
}

TEST_F(WindowTest, BadHandlesAndArgumentsFailCleanly) {
  const HWND alive = Make(0, {0, 0, 10, 10});
  const HWND destroyed = Make(0, {});
  ASSERT_TRUE(DestroyWindow(destroyed));
  SetFocus(alive);

  // Three ways for a handle to be bad: null, never handed out, and handed out but since destroyed.
  for (const HWND bad : {HWND{0}, kNoSuchWindow, destroyed}) {
    SCOPED_TRACE(bad);
    // Distinct values that are not 0, so the comparisons below can show that a failed call left
    // its output alone.
    RECT rect{1, 2, 3, 4};
    POINT point{5, 6};
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_EQ(GetParent(bad), 0u);
    EXPECT_EQ(GetWindowThreadId(bad), 0u);
    EXPECT_FALSE(MoveWindow(bad, 0, 0, 1, 1, TRUE));
    EXPECT_FALSE(GetWindowRect(bad, &rect));
    EXPECT_FALSE(GetClientRect(bad, &rect));
    EXPECT_FALSE(ClientToScreen(bad, &point));
    EXPECT_FALSE(ScreenToClient(bad, &point));
    EXPECT_EQ(rect, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(point, (POINT{5, 6}));
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(bad));
    EXPECT_FALSE(EnableWindow(bad, FALSE));
    EXPECT_FALSE(SetWindowTextW(bad, u"x"));
    EXPECT_TRUE(GetWindowTextString(bad).empty());
    EXPECT_EQ(SendMessageW(bad, WM_APP, 0, 0), 0);
    EXPECT_FALSE(UpdateWindow(bad));
    EXPECT_EQ(GetDpiForWindow(bad), 0u);
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_EQ(SetParent(bad, alive), 0u);
    // Handle 0 means the top level to GetChildWindows, which would list the live window, so these
    // checks are kept to handles that are not 0.
    if (bad != 0) {
      EXPECT_TRUE(GetChildWindows(bad).empty());
      EXPECT_EQ(SetFocus(bad), 0u);
      EXPECT_FALSE(InvalidateRect(bad, nullptr, TRUE));
    }
  }
  // None of the failed calls, SetFocus on a bad handle included, took the focus from the live
  // window.
  EXPECT_EQ(GetFocus(), alive);
  EXPECT_FALSE(GetWindowRect(alive, nullptr));
  EXPECT_FALSE(ClientToScreen(alive, nullptr));
  EXPECT_EQ(GetDpiForWindow(alive), 144u);  // asked of the back end

  // Other threads may look but not destroy.
  BOOL destroyedElsewhere = TRUE;
  RECT seen{};
  std::thread([&] {
    destroyedElsewhere = DestroyWindow(alive);
    GetWindowRect(alive, &seen);
  }).join();
  EXPECT_FALSE(destroyedElsewhere);
  EXPECT_TRUE(IsWindow(alive));
  EXPECT_EQ(seen, (RECT{0, 0, 10, 10}));

  // No back end change while windows exist: the offered one comes back.
  auto offered = std::make_unique<RecordingBackend>();
  // Moving the pointer away empties offered, so the address is kept to recognise the object that
  // comes back.
  RecordingBackend* const raw = offered.get();
  EXPECT_EQ(runtime::SetWindowBackend(std::move(offered)).get(), raw);
  EXPECT_EQ(&runtime::CurrentWindowBackend(), backend_);
}

TEST_F(WindowTest, WindowsOfAnEndedThreadGoAwayWithIt) {
  HWND orphan = 0;
  std::thread([&] {
    WindowCreateParams params;
    // Both windows belong to the new thread, the second as a child of the first. By the time the
    // join returns they must be gone, with one "destroyed" call each.
    orphan = CreateWindowW(params);
    params.parent = orphan;
    CreateWindowW(params);
  }).join();
  ASSERT_NE(orphan, 0u);
  EXPECT_FALSE(IsWindow(orphan));
  // The child did not move up to the top level when its parent went.
  EXPECT_TRUE(GetChildWindows(0).empty());
  EXPECT_EQ(backend_->Calls("destroyed").size(), 2u);
  EXPECT_FALSE(PostMessageW(orphan, WM_APP, 0, 0));
}

// Uses no fixture, so it meets the back end in force when no test has set one, the same that
// TearDown brings back by passing a null pointer.
TEST(HeadlessBackend, AnswersDialogsWithoutADisplay) {
  runtime::WindowBackend& backend = runtime::CurrentWindowBackend();
  EXPECT_STREQ(backend.Name(), "headless");

  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(0, u"Saved.", u"Editor", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(0, u"No caption", nullptr, MB_OK), IDOK);
  // An owner that does not exist makes the call fail with 0, and nothing is written, as the full
  // comparison of the output shows.
  EXPECT_EQ(MessageBoxW(kNoSuchWindow, u"Lost", u"Nobody", MB_OK), 0);
  const std::string written = testing::internal::GetCapturedStderr();
  // A null caption is replaced by "Error"; each box takes one line.
  EXPECT_EQ(written, "Editor: Saved.\nError: No caption\n");

  WindowCreateParams params;
  params.bounds = {40, 60, 140, 160};
  const HWND hwnd = CreateWindowW(params);
  ASSERT_NE(hwnd, 0u);
  PopupMenuItem item;
  item.commandId = 100;
  item.caption = u"Copy";
  // With no display there is nobody to choose an item, so the answer is 0 and not the item's
  // command 100.
  EXPECT_EQ(TrackPopupMenu({item}, POINT{1, 2}, hwnd), 0u);
  EXPECT_EQ(TrackPopupMenu({item}, POINT{1, 2}, kNoSuchWindow), 0u);
  EXPECT_EQ(GetDpiForWindow(hwnd), 96u);
  POINT point{1, 2};
  ASSERT_TRUE(ClientToScreen(hwnd, &point));
  // The headless back end adds no frame, so the point is just the bounds' origin plus the offset:
  // 40 + 1 and 60 + 2.
  EXPECT_EQ(point, (POINT{41, 62}));

  // Wait returns when the descriptor turns readable, or after the timeout.
  const auto start = std::chrono::steady_clock::now();
  // Nothing is queued, so this wait should run its full 20 ms; the check asks for only 15 to allow
  // for coarse timers.
  backend.Wait(runtime::MessageQueueWakeFd(), 20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP, 0, 0));
  backend.Wait(runtime::MessageQueueWakeFd(), 5000);
  // Both waits together must end well before the 5000 ms limit of the second, which shows that the
  // posted message ended it and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

  DestroyWindow(hwnd);
  // Clears what is still queued on this thread, so that the next test starts with an empty queue.
  DrainQueue();
}

}  // namespace
