// Message boxes and popup menus on the display: shown, answered from a GTK
// timeout as a user would, and the thread's messages flowing meanwhile.

#include <string>
#include <vector>

#include "tests/display/display_fixture.h"

namespace {

using GtkDialogsTest = DisplayTest;

// Message boxes and popup menus hold their caller until they are answered, so a test arms a 50 ms
// GTK timeout first and then makes the call. The timeout's callback looks for the box or menu
// among GTK's top-level windows, copies what it shows into a struct on the test's stack, and
// answers it. Once the call returns, the test compares that copy and the returned value. A message
// posted just before the call, found in the log by the callback, proves that the thread's queue is
// served while the call is still running.
constexpr UINT kPing = WM_APP + 1;
// Tries every 50 ms; after this many tries the test gives up and closes
// whatever it finds, so a broken dialog cannot hang the run.
constexpr int kMostTries = 200;

// Gives the first visible match, or null. GTK's list also holds hidden top-levels, so visibility
// is checked before the predicate. The caller owns the list but not the widgets in it: only the
// list is freed, and the result is a borrowed pointer.
template <typename Predicate>
GtkWidget* FindTopLevel(Predicate matches) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = all; it && !found; it = it->next) {
    auto* widget = GTK_WIDGET(it->data);
    if (gtk_widget_get_visible(widget) && matches(widget)) found = widget;
  }
  g_list_free(all);
  return found;
}

// Shared by a test and its timeout: the test fills in owner, log and quitInside, and the callback
// writes the rest. The timeout holds a bare pointer to it, so the source must be gone before the
// struct is.
struct BoxSeen {
  HWND owner = 0;
  MessageLog* log = nullptr;
  int tries = 0;
  bool shown = false;
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool transientForOwner = false;
  bool messagesFlowed = false;
  bool quitInside = false;  // post WM_QUIT instead of pressing OK
};

// Runs every 50 ms until it returns G_SOURCE_REMOVE. Waiting for the dialog and waiting for the
// ping draw on the same count of tries, so 200 of them come to about 10 seconds for both together.
gboolean AnswerMessageBox(gpointer data) {
  auto* seen = static_cast<BoxSeen*>(data);
  GtkWidget* dialog = FindTopLevel([](GtkWidget* widget) { return GTK_IS_MESSAGE_DIALOG(widget); });
  if (!dialog) return ++seen->tries < kMostTries ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  seen->shown = true;
  // The message posted before the box is dispatched while it is up; the
  // pump may simply not have had its turn yet.
  seen->messagesFlowed = !seen->log->Of(seen->owner, kPing).empty();
  // On the last try this falls through and the box is answered anyway: the call can return, and
  // messagesFlowed, still false, fails the test.
  if (!seen->messagesFlowed && ++seen->tries < kMostTries) return G_SOURCE_CONTINUE;
  seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
  gchar* text = nullptr;
  // The text comes back as a newly allocated copy, hence the g_free; the type is written straight
  // into the struct.
  g_object_get(dialog, "text", &text, "message-type", &seen->type, nullptr);
  seen->text = text ? text : "";
  g_free(text);
  seen->transientForOwner =
      GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(dialog))) == runtime::GtkTopLevelWidget(seen->owner);
  if (seen->quitInside) {
    // The dialog gets no response here, so the quit alone has to end the box. The 7 is the mark
    // the test looks for in the outer loop.
    PostQuitMessage(7);
  } else {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  return G_SOURCE_REMOVE;
}

TEST_F(GtkDialogsTest, MessageBoxShowsAModalDialogAndAnswersOk) {
  const HWND owner = Create(0, RECT{100, 100, 500, 400});
  ASSERT_NE(ShownTopLevel(owner), nullptr);
  struct Case {
    UINT type;
    GtkMessageType expected;
  };
  for (const Case& c : {Case{MB_OK | MB_ICONERROR, GTK_MESSAGE_ERROR},
                        Case{MB_OK | MB_ICONINFORMATION, GTK_MESSAGE_INFO}}) {
    SCOPED_TRACE(c.expected);
    log_.Clear();
    BoxSeen seen;
    seen.owner = owner;
    seen.log = &log_;
    // Nothing pumps messages between this post and the box, so finding the ping in the log means
    // that it was dispatched during the call.
    PostMessageW(owner, kPing, 0, 0);
    g_timeout_add(50, AnswerMessageBox, &seen);
    const int answer = MessageBoxW(owner, u"Could not load the page \u00e9", u"Vuv Browser", c.type);
    // Finds nothing if the callback has already removed itself. If the box came back early, this
    // stops a timeout that would otherwise write into a struct that is gone.
    g_source_remove_by_user_data(&seen);

    EXPECT_EQ(answer, IDOK);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Vuv Browser");
    EXPECT_EQ(seen.text, "Could not load the page \xc3\xa9");
    EXPECT_EQ(seen.type, c.expected);
    EXPECT_TRUE(seen.transientForOwner);
    EXPECT_TRUE(seen.messagesFlowed);
    EXPECT_EQ(FindTopLevel([](GtkWidget* widget) { return GTK_IS_MESSAGE_DIALOG(widget); }), nullptr)
        << "the dialog is gone after the call";
  }
}

TEST_F(GtkDialogsTest, QuittingEndsTheMessageBoxAndTheQuitReachesTheOuterLoop) {
  const HWND owner = Create(0, RECT{100, 100, 500, 400});
  ASSERT_NE(ShownTopLevel(owner), nullptr);
  BoxSeen seen;
  seen.owner = owner;
  seen.log = &log_;
  seen.quitInside = true;
  PostMessageW(owner, kPing, 0, 0);
  g_timeout_add(50, AnswerMessageBox, &seen);
  MessageBoxW(owner, u"text", u"caption", MB_OK);
  g_source_remove_by_user_data(&seen);
  ASSERT_TRUE(seen.shown);
  MSG msg;
  // The filter runs from WM_QUIT to WM_QUIT, so other messages still queued can't be taken for the
  // quit.
  ASSERT_TRUE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

// The three vectors run in step, with one entry for each item in menu order, separators included.
struct MenuSeen {
  HWND owner = 0;
  MessageLog* log = nullptr;
  const char* activate = nullptr;  // null: dismiss the menu
  int tries = 0;
  bool shown = false;
  std::vector<std::string> labels;
  std::vector<bool> sensitive;
  std::vector<bool> active;  // check and radio items
  bool hasSubmenu = false;
  bool messagesFlowed = false;
};

// GTK puts a popup menu into a top-level window of its own, so the search is for a visible window
// whose child is a menu. The tries work as they do for the message box.
gboolean AnswerMenu(gpointer data) {
  auto* seen = static_cast<MenuSeen*>(data);
  GtkWidget* holder = FindTopLevel([](GtkWidget* widget) {
    return GTK_IS_BIN(widget) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(widget)));
  });
  if (!holder) return ++seen->tries < kMostTries ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  GtkMenuShell* menu = GTK_MENU_SHELL(gtk_bin_get_child(GTK_BIN(holder)));
  seen->shown = true;
  seen->messagesFlowed = !seen->log->Of(seen->owner, kPing).empty();
  if (!seen->messagesFlowed && ++seen->tries < kMostTries) return G_SOURCE_CONTINUE;
  GtkWidget* chosen = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = items; it; it = it->next) {
    GtkWidget* item = GTK_WIDGET(it->data);
    const char* label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    seen->labels.emplace_back(label ? label : "");
    seen->sensitive.push_back(gtk_widget_get_sensitive(item));
    seen->active.push_back(GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    if (!GTK_IS_SEPARATOR_MENU_ITEM(item) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) seen->hasSubmenu = true;
    // Compares the label as GTK holds it, mnemonic underscore included. If no label matches,
    // chosen stays null and the menu is cancelled, so a wrong name fails the test instead of
    // leaving the menu open.
    if (seen->activate && seen->labels.back() == seen->activate) chosen = item;
  }
  g_list_free(items);
  if (chosen) {
    gtk_menu_shell_activate_item(menu, chosen, TRUE);  // as a click on it does
  } else {
    gtk_menu_shell_cancel(menu);  // as Escape does
  }
  return G_SOURCE_REMOVE;
}

// Has a disabled item, a separator, a submenu, a checked item and one with a shortcut. The test
// expects "&Back" to show as "_Back", and "Reload\tF5" as "Reload" with the part from the tab on
// left out.
std::vector<PopupMenuItem> SampleMenu() {
  PopupMenuItem back{10, u"&Back"};
  PopupMenuItem forward{11, u"Forward"};
  forward.enabled = false;
  PopupMenuItem separator{0, u"-"};
  PopupMenuItem zoom{0, u"Zoom"};
  zoom.children = {PopupMenuItem{20, u"In"}, PopupMenuItem{21, u"Out"}};
  PopupMenuItem images{12, u"Show images"};
  images.checked = true;
  PopupMenuItem reload{13, u"Reload\tF5"};
  return {back, forward, separator, zoom, images, reload};
}

TEST_F(GtkDialogsTest, PopupMenuShowsTheItemsAndReturnsTheChosenCommand) {
  const HWND owner = Create(0, RECT{100, 100, 500, 400});
  ASSERT_NE(ShownTopLevel(owner), nullptr);
  struct Case {
    const char* activate;
    UINT expected;
  };
  for (const Case& c : {Case{"Reload", 13}, Case{"_Back", 10}, Case{"Show images", 12}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.activate ? c.activate : "dismissed");
    log_.Clear();
    MenuSeen seen;
    seen.owner = owner;
    seen.log = &log_;
    seen.activate = c.activate;
    PostMessageW(owner, kPing, 0, 0);
    g_timeout_add(50, AnswerMenu, &seen);
    POINT at{40, 30};
    ClientToScreen(owner, &at);
    const UINT chosen = TrackPopupMenu(SampleMenu(), at, owner);
    g_source_remove_by_user_data(&seen);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(seen.labels, (std::vector<std::string>{"_Back", "Forward", "-", "Zoom", "Show images", "Reload"}));
    EXPECT_EQ(seen.sensitive, (std::vector<bool>{true, false, true, true, true, true}));
    EXPECT_EQ(seen.active, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_TRUE(seen.hasSubmenu);
    EXPECT_TRUE(seen.messagesFlowed);
  }
}

}  // namespace
