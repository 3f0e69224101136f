// Message boxes and popup menus on the display. Both are modal: the call
// returns when they close. Meanwhile the thread's own messages keep being
// dispatched, as the platform's modal loops do, so posted work and painting
// do not stall behind a dialog.

#include <functional>
#include <utility>

#include "runtime/window/gtk_internal.h"

#include <glib-unix.h>

namespace runtime::gtk {
namespace {

// Dispatches the calling thread's messages from GTK's loop while a modal loop
// runs. WM_QUIT ends the modal loop and is posted again afterwards, as on the
// platform, for the outer loop to see.
class QueuePump {
 public:
  explicit QueuePump(std::function<void()> endModal) : endModal_(std::move(endModal)) {
    source_ = g_unix_fd_source_new(MessageQueueWakeFd(), G_IO_IN);
    g_source_set_callback(source_, G_SOURCE_FUNC(&QueuePump::OnReadable), this, nullptr);
    g_source_attach(source_, nullptr);
  }

  ~QueuePump() {
    g_source_destroy(source_);
    g_source_unref(source_);
    if (quit_) PostQuitMessage(quitCode_);
  }

  QueuePump(const QueuePump&) = delete;
  QueuePump& operator=(const QueuePump&) = delete;

 private:
  static gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<QueuePump*>(data);
    // A few at a time, so a flood of messages cannot freeze the dialog.
    constexpr int kBatch = 64;
    MSG msg;
    for (int i = 0; i < kBatch && PeekMessageW(&msg, 0, 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_QUIT) {
        self->quit_ = true;
        self->quitCode_ = static_cast<int>(msg.wParam);
        self->endModal_();
        return G_SOURCE_REMOVE;
      }
      DispatchMessageW(&msg);
    }
    return G_SOURCE_CONTINUE;
  }

  std::function<void()> endModal_;
  GSource* source_ = nullptr;
  bool quit_ = false;
  int quitCode_ = 0;
};

GtkMessageType MessageTypeFor(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case 0x20: return GTK_MESSAGE_QUESTION;
    case 0x30: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// "&File" marks its mnemonic as "_File" does in GTK; "&&" is a plain "&". What
// follows a tab is the shortcut's text, which GTK has no place for here.
std::string MenuLabel(const String& caption) {
  String label;
  for (std::size_t i = 0; i < caption.size() && caption[i] != u'\t'; ++i) {
    const char16_t c = caption[i];
    if (c == u'&' && i + 1 < caption.size()) {
      label += caption[++i] == u'&' ? u"&" : String(u"_") + caption[i];
    } else if (c == u'_') {
      label += u"__";
    } else {
      label += c;
    }
  }
  return ToUtf8(label);
}

// The item's picture, its caption and its keys' text, side by side.
void FillMenuEntry(GtkWidget* entry, const PopupMenuItem& item) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (!item.icon.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool wrote = gdk_pixbuf_loader_write(loader, item.icon.data(), item.icon.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = wrote && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (picture) {
      // Menus show pictures at the size of a line of text.
      GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, 16, 16, GDK_INTERP_BILINEAR);
      if (scaled) {
        gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(scaled), FALSE, FALSE, 0);
        g_object_unref(scaled);
      }
    }
    g_object_unref(loader);
  }
  GtkWidget* label = gtk_label_new_with_mnemonic(MenuLabel(item.caption).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  if (!item.shortcut.empty()) {
    GtkWidget* keys = gtk_label_new(ToUtf8(item.shortcut).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
    gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(row);
  gtk_container_add(GTK_CONTAINER(entry), row);
}

GtkWidget* BuildMenu(const std::vector<PopupMenuItem>& items, UINT* chosen) {
  GtkWidget* menu = gtk_menu_new();
  for (const PopupMenuItem& item : items) {
    GtkWidget* entry = nullptr;
    if (item.caption == u"-") {
      entry = gtk_separator_menu_item_new();
    } else {
      // A plain caption is the item's own label; a picture or keys' text
      // need a row of their own.
      const bool row = !item.icon.empty() || !item.shortcut.empty();
      const std::string label = MenuLabel(item.caption);
      if (item.checked || item.radio || item.check) {
        entry = row ? gtk_check_menu_item_new() : gtk_check_menu_item_new_with_mnemonic(label.c_str());
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(entry), item.radio);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
      } else {
        entry = row ? gtk_menu_item_new() : gtk_menu_item_new_with_mnemonic(label.c_str());
      }
      if (row) FillMenuEntry(entry, item);
    }
    gtk_widget_set_sensitive(entry, item.enabled);
    if (!item.children.empty()) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), BuildMenu(item.children, chosen));
    } else if (item.commandId != 0) {
      g_object_set_data(G_OBJECT(entry), "vuv-command", GUINT_TO_POINTER(item.commandId));
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer target) {
                         *static_cast<UINT*>(target) = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(activated), "vuv-command"));
                       }),
                       chosen);
    }
    gtk_widget_show(entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  return menu;
}

struct MenuRun {
  GMainLoop* loop = nullptr;
  bool closed = false;
};

void OnMenuClosed(GtkWidget*, gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  run->closed = true;
  g_main_loop_quit(run->loop);
}

}  // namespace

// Runs the dialog modally, our queue's messages flowing meanwhile; the
// dialog's response.
gint RunModal(GtkWidget* dialog) {
  // Shown with the keyboard's focus, which no window manager may be there
  // to give it. Presenting asks for it with the time of the last input,
  // which the display refuses when the focus moved since (the view takes
  // the keyboard back with the current time): once mapped, the dialog asks
  // again with the current time.
  g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     if (!gtk_window_is_active(GTK_WINDOW(widget))) {
                       gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
                     }
                     return FALSE;
                   }),
                   nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
  QueuePump pump([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
  return gtk_dialog_run(GTK_DIALOG(dialog));
}

int RunMessageBox(GtkWidget* ownerWindow, const String& text, const String& caption, UINT type) {
  const bool withCancel = (type & 0xF) == MB_OKCANCEL;
  GtkWidget* dialog = gtk_message_dialog_new(ownerWindow ? GTK_WINDOW(ownerWindow) : nullptr,
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             MessageTypeFor(type), withCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                             "%s", ToUtf8(text).c_str());
  g_object_ref(dialog);  // the owner may go while it is up, taking the dialog along
  gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(caption).c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const gint response = RunModal(dialog);
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  // With OK alone, closing the box answers the same, as on the platform.
  return !withCancel || response == GTK_RESPONSE_OK ? IDOK : IDCANCEL;
}

int RunInputBox(GtkWidget* ownerWindow, const String& text, const String& caption, String* value) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      ToUtf8(caption).c_str(), ownerWindow ? GTK_WINDOW(ownerWindow) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel", GTK_RESPONSE_CANCEL, "_OK",
      GTK_RESPONSE_OK, nullptr);
  g_object_ref(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* label = gtk_label_new(ToUtf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), ToUtf8(*value).c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show_all(area);
  const gint response = RunModal(dialog);
  // The dialog's own widgets go with it; the text is read first.
  if (response == GTK_RESPONSE_OK) *value = runtime::FromUtf8(gtk_entry_get_text(GTK_ENTRY(entry)));
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return response == GTK_RESPONSE_OK ? IDOK : IDCANCEL;
}

UINT RunPopupMenu(const std::vector<PopupMenuItem>& items, POINT screenPoint, GtkWidget* anchor) {
  UINT chosen = 0;
  GtkWidget* menu = BuildMenu(items, &chosen);
  g_object_ref_sink(menu);
  MenuRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuClosed), &run);
  g_signal_connect(menu, "hide", G_CALLBACK(OnMenuClosed), &run);
  // The point is on the screen; GTK places menus relative to a window.
  GdkWindow* relativeTo = anchor && gtk_widget_get_mapped(anchor) ? gtk_widget_get_window(anchor) : nullptr;
  if (!relativeTo) relativeTo = gdk_get_default_root_window();
  gint originX = 0;
  gint originY = 0;
  gdk_window_get_origin(relativeTo, &originX, &originY);
  const GdkRectangle at{static_cast<int>(screenPoint.x) - originX, static_cast<int>(screenPoint.y) - originY, 1, 1};
  // A menu opened from a posted task has no event of GTK's behind it: it
  // gets one naming the pointer, which it grabs.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(relativeTo));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(relativeTo))));
  gtk_menu_popup_at_rect(GTK_MENU(menu), relativeTo, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A menu that could not take the pointer closes at once (or never opened).
  if (!run.closed && gtk_widget_get_visible(menu)) {
    QueuePump pump([menu] { gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu)); });
    g_main_loop_run(run.loop);
  }
  // An item is activated right after the menu closes, within the same event.
  g_signal_handlers_disconnect_by_data(menu, &run);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  g_main_loop_unref(run.loop);
  return chosen;
}

}  // namespace runtime::gtk
