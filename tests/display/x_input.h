#pragma once
// A person's keys and buttons, through the X server (XTest): the server
// delivers them to whichever window its focus and pointer pick, as it does
// a keyboard's and a mouse's, so they take the whole way into a program.
//
// Characters the keyboard map lacks are typed the way a keyboard layout
// delivers them: a spare key is given the character's keysym first (as
// xdotool does), and pressed a moment later. The keys given so are restored
// when the typist goes.

#include <gdk/gdkx.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

inline Display* InputXDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

inline bool XTestAvailable() {
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  return XTestQueryExtension(InputXDisplay(), &event, &error, &major, &minor);
}

// Moves the pointer to a screen point and presses and releases a button
// (1 left, 2 middle, 3 right; 4 to 7 the wheel's notches: up, down, left, right).
inline void XClickAt(int x, int y, unsigned button = 1, int times = 1) {
  Display* display = InputXDisplay();
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  for (int i = 0; i < times; ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XFlush(display);
}

inline void XMoveTo(int x, int y) {
  XTestFakeMotionEvent(InputXDisplay(), -1, x, y, CurrentTime);
  XFlush(InputXDisplay());
}

inline void XButton(unsigned button, bool down) {
  XTestFakeButtonEvent(InputXDisplay(), button, down ? True : False, CurrentTime);
  XFlush(InputXDisplay());
}

// The keysym that types a Unicode character (X11's own rule: Latin-1 as it
// is, everything else offset by 0x1000000).
inline KeySym KeysymForCharacter(char32_t character) {
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
  return 0x1000000 | character;
}

inline std::u32string Utf32(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) value = (value << 6) | (utf8[i + k] & 0x3F);
    out.push_back(value);
    i += length;
  }
  return out;
}

// Connects to the display on its first key: it may be made before the
// display is open.
class XTypist {
 public:
  XTypist() = default;

  ~XTypist() {
    // The keys go back to having nothing; a program that still reads them
    // has had its key by now (the caller waited for its effect).
    for (const auto& [keysym, keycode] : lent_) {
      KeySym nothing[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(display_, keycode, 2, nothing, 1);
    }
    if (display_) XSync(display_, False);
  }

  XTypist(const XTypist&) = delete;
  XTypist& operator=(const XTypist&) = delete;

  void Press(KeySym keysym) { Key(keysym, true); }
  void Release(KeySym keysym) { Key(keysym, false); }

  // A key pressed and released while the modifier keys (keysyms such as
  // XK_Control_L) are held.
  void Tap(KeySym keysym, const std::vector<KeySym>& held = {}) {
    for (KeySym modifier : held) Press(modifier);
    Press(keysym);
    Release(keysym);
    for (auto it = held.rbegin(); it != held.rend(); ++it) Release(*it);
  }

  // Types the text key by key, with Shift where the layout puts a character
  // on the shifted level.
  void Type(const std::string& utf8) {
    for (char32_t character : Utf32(utf8)) {
      const KeySym keysym = character == U'\n' ? XK_Return : KeysymForCharacter(character);
      const auto [keycode, shifted] = KeyFor(keysym);
      if (shifted) Press(XK_Shift_L);
      Fake(keycode, true);
      Fake(keycode, false);
      if (shifted) Release(XK_Shift_L);
    }
  }

 private:
  void Key(KeySym keysym, bool down) { Fake(KeyFor(keysym).first, down); }

  void Connect() {
    if (display_) return;
    display_ = InputXDisplay();
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
  }

  void Fake(KeyCode keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  // The key and whether it needs Shift: the layout's own key when it has
  // one, else a spare key given the keysym.
  std::pair<KeyCode, bool> KeyFor(KeySym keysym) {
    Connect();
    if (const auto it = lent_.find(keysym); it != lent_.end()) return {it->second, false};
    if (const KeyCode keycode = XKeysymToKeycode(display_, keysym)) {
      const bool plain = XkbKeycodeToKeysym(display_, keycode, 0, 0) == keysym;
      if (plain || XkbKeycodeToKeysym(display_, keycode, 0, 1) == keysym) return {keycode, !plain};
    }
    const KeyCode spare = SpareKeycode();
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, spare, 2, both, 1);
    XSync(display_, False);
    lent_[keysym] = spare;
    // A program reads the changed map in its own time, and one that is busy
    // may still read the key with the old one: a person's layout switch is
    // never followed by a key within milliseconds either. Nothing tells
    // another program's progress, so the typist gives it a moment.
    std::this_thread::sleep_for(kMapSettles);
    return {spare, false};
  }

  // A key the layout leaves empty (Xvfb's has many), not lent already.
  KeyCode SpareKeycode() {
    int perKeycode = 0;
    const int count = maxKeycode_ - minKeycode_ + 1;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_), count, &perKeycode);
    KeyCode found = 0;
    for (int keycode = maxKeycode_; keycode >= minKeycode_ && found == 0; --keycode) {
      bool empty = true;
      for (int i = 0; i < perKeycode; ++i) empty = empty && map[(keycode - minKeycode_) * perKeycode + i] == NoSymbol;
      bool taken = false;
      for (const auto& [keysym, lent] : lent_) taken = taken || lent == keycode;
      if (empty && !taken) found = static_cast<KeyCode>(keycode);
    }
    XFree(map);
    return found;
  }

  static constexpr std::chrono::milliseconds kMapSettles{150};

  Display* display_ = nullptr;
  int minKeycode_ = 8;
  int maxKeycode_ = 255;
  std::map<KeySym, KeyCode> lent_;
};
