#pragma once
// Windows on a real display through the GTK back end, chosen the way the
// program chooses it. Without a display the tests skip; with one, anything
// but the GTK back end is a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/window/gtk_backend.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "tests/support/pump_messages.h"

// After the runtime's headers: GLib's TRUE and FALSE macros would spoil its constants.
#include <gtk/gtk.h>

inline constexpr std::chrono::seconds kDisplayTimeout{10};

struct LoggedMessage {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Every message the test's windows got, in order.
class MessageLog {
 public:
  WindowProc Proc() {
    return [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      entries_.push_back({hwnd, message, wParam, lParam});
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
  }

  std::vector<LoggedMessage> Of(HWND hwnd, UINT message) const {
    std::vector<LoggedMessage> found;
    for (const LoggedMessage& entry : entries_) {
      if (entry.hwnd == hwnd && entry.message == message) found.push_back(entry);
    }
    return found;
  }

  // Messages of the window among `messages`, in order.
  std::vector<LoggedMessage> Of(HWND hwnd, std::initializer_list<UINT> messages) const {
    std::vector<LoggedMessage> found;
    for (const LoggedMessage& entry : entries_) {
      if (entry.hwnd != hwnd) continue;
      for (UINT message : messages) {
        if (entry.message == message) found.push_back(entry);
      }
    }
    return found;
  }

  void Clear() { entries_.clear(); }

 private:
  std::vector<LoggedMessage> entries_;
};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::strcmp(runtime::CurrentWindowBackend().Name(), "gtk") == 0) return;
    const char* headless = std::getenv("VUV_HEADLESS");
    const bool displaySet = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (displaySet && !(headless && std::strcmp(headless, "1") == 0)) {
      GTEST_FAIL() << "a display is set, yet the " << runtime::CurrentWindowBackend().Name()
                   << " back end was chosen";
    }
    GTEST_SKIP() << "no display (run under xvfb-run, or set DISPLAY)";
  }

  void TearDown() override {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (IsWindow(*it)) DestroyWindow(*it);
    }
    // Lets GTK take the widgets down before the next test.
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(20));
  }

  HWND Create(HWND parent, RECT bounds, bool visible = true) {
    WindowCreateParams params;
    params.parent = parent;
    params.className = parent ? u"TChild" : u"TForm";
    params.text = u"Display test";
    params.bounds = bounds;
    params.visible = visible;
    params.proc = log_.Proc();
    const HWND hwnd = CreateWindowW(params);
    windows_.push_back(hwnd);
    return hwnd;
  }

  static bool WaitFor(const std::function<bool()>& done) { return PumpMessagesUntil(done, kDisplayTimeout); }

  // The GDK window of a top-level window, on the screen and drawn once.
  static GdkWindow* ShownTopLevel(HWND topLevel) {
    GtkWidget* window = runtime::GtkTopLevelWidget(topLevel);
    if (!window) return nullptr;
    WaitFor([window] { return gtk_widget_get_mapped(window) && gdk_window_is_viewable(gtk_widget_get_window(window)); });
    return gtk_widget_get_window(window);
  }

  static GtkAllocation Allocation(HWND hwnd) {
    GtkAllocation allocation{};
    if (GtkWidget* area = runtime::GtkClientWidget(hwnd)) gtk_widget_get_allocation(area, &allocation);
    return allocation;
  }

  static bool AllocatedAt(HWND hwnd, RECT bounds) {
    const GtkAllocation a = Allocation(hwnd);
    return a.x == bounds.left && a.y == bounds.top && a.width == bounds.Width() && a.height == bounds.Height();
  }

  // Where a window's client point lies in its top-level GDK window.
  static POINT InTopLevel(HWND hwnd, POINT client) {
    HWND top = hwnd;
    while (GetParent(top)) top = GetParent(top);
    POINT screen = client;
    ClientToScreen(hwnd, &screen);
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(runtime::GtkTopLevelWidget(top)), &x, &y);
    return POINT{screen.x - x, screen.y - y};
  }

  MessageLog log_;

 private:
  std::vector<HWND> windows_;
};
