#pragma once
// Input as the display sends it: GDK events put on a window's GDK window.

#include <gtk/gtk.h>

inline GdkDevice* Pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }
inline GdkDevice* Keyboard() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())); }

// An event as GDK would queue it, on the given GDK window.
inline GdkEvent* NewEvent(GdkEventType type, GdkWindow* window, GdkDevice* device) {
  GdkEvent* event = gdk_event_new(type);
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  gdk_event_set_device(event, device);
  return event;
}

// A key pressed and released on the top-level window, as the display sends
// it; keys the keyboard map lacks (accented letters on a plain layout) come
// with keycode 0, as an input method would send them.
inline void PressKey(GdkWindow* window, guint keyval, guint state) {
  guint16 keycode = 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &count) && count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = NewEvent(type, window, Keyboard());
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.hardware_keycode = keycode;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_put(event);
    gdk_event_free(event);
  }
}

// A left click at a point of the top-level GDK window, through the X server.
inline void Click(GdkWindow* topLevel, int x, int y) {
  gdk_test_simulate_button(topLevel, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(topLevel, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
}
