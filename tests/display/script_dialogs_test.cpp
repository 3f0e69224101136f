// The engine's own script dialogs on a display: alert, confirm and prompt
// shown as modal dialogs of the view's top-level window, titled with the
// page's origin, and answered by a person's keys through the X server. The
// page waits for the answer and gets it.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/display/engine_view_fixture.h"
// Last: Xlib's macros would spoil the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// How long a dialog may take to show on a busy machine.
constexpr std::chrono::seconds kDialogWait{30};

// A person at the display, on a connection of their own: the test's thread
// is inside the dialog's modal loop while they answer.
class Person {
 public:
  struct Seen {
    std::string title;  // empty when none came
    Window dialog = 0;
  };
  // Waits for a window titled "... says", other than `previous` (which may
  // still be on its way out), and presses `key` in it.
  static std::future<Seen> Answer(KeySym key, Window previous) {
    return std::async(std::launch::async, [key, previous] {
      Display* display = XOpenDisplay(nullptr);
      if (!display) return Seen{};
      std::string title;
      const auto deadline = std::chrono::steady_clock::now() + kDialogWait;
      Window dialog = 0;
      while (dialog == 0 && std::chrono::steady_clock::now() < deadline) {
        dialog = Find(display, DefaultRootWindow(display), 3, previous, &title);
        if (dialog == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (dialog != 0) {
        // Once it has the keyboard, as a person sees.
        Window focus = 0;
        int revert = 0;
        while (XGetInputFocus(display, &focus, &revert), !Within(display, focus, dialog) &&
                                                             std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
      }
      XCloseDisplay(display);
      return Seen{title, dialog};
    });
  }

 private:
  // Whether `window` is `top` or lies inside it (GTK may focus a window of
  // its own inside its dialog).
  static bool Within(Display* display, Window window, Window top) {
    for (int depth = 0; window != 0 && depth < 8; ++depth) {
      if (window == top) return true;
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root) return false;
      window = parent;
    }
    return false;
  }

  static std::string Title(Display* display, Window window) {
    std::string title;
    XTextProperty property{};
    if (XGetTextProperty(display, window, &property, XInternAtom(display, "_NET_WM_NAME", False)) && property.value) {
      title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
      XFree(property.value);
    }
    return title;
  }

  static Window Find(Display* display, Window parent, int depth, Window previous, std::string* title) {
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes{};
      if (children[i] == previous || !XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable) {
        continue;
      }
      const std::string seen = Title(display, children[i]);
      if (seen.ends_with(" says")) {
        found = children[i];
        *title = seen;
      } else if (depth > 1) {
        found = Find(display, children[i], depth - 1, previous, title);
      }
    }
    if (children) XFree(children);
    return found;
  }
};

class ScriptDialogsOnADisplay : public EngineView {};

TEST_F(ScriptDialogsOnADisplay, APersonAnswersThemWithTheKeys) {
  site_.Page("/page.html", "<title>Page</title><p>page</p>");
  ASSERT_NE(ShownTopLevel(host_), nullptr);
  ASSERT_TRUE(Navigate(site_.Url("/page.html")));
  const std::string origin = site_.Url("/").substr(0, site_.Url("/").size() - 1);
  struct Case {
    const char16_t* script;
    KeySym key;
    const char* value;
  };
  const Case cases[] = {
      {u"alert('hello'); 'after the alert'", XK_Return, "\"after the alert\""},
      {u"confirm('sure?')", XK_Return, "true"},
      {u"confirm('sure?')", XK_Escape, "false"},
      {u"prompt('name?', 'someone')", XK_Return, "\"someone\""},
      {u"prompt('name?', 'someone')", XK_Escape, "null"},
  };
  Window previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(runtime::ToUtf8(c.script));
    std::future<Person::Seen> seen = Person::Answer(c.key, previous);
    // The page waits while the dialog is up: as long as the person may take.
    EXPECT_EQ(Eval(c.script, kDialogWait + std::chrono::seconds(5)), c.value);
    const Person::Seen answered = seen.get();
    EXPECT_EQ(answered.title, origin + " says");
    previous = answered.dialog;
  }
}

}  // namespace
