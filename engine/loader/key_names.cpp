/*
 * Turns a virtual key and the Shift state into the two names of a page's key event. Letters,
 * digits, number pad digits and function keys have consecutive codes, so their names are computed;
 * other keys are looked up in a constant table, reached only when no range matched. No state is
 * kept between calls.
 */
#include "engine/loader/key_names.h"

#include <array>

namespace engine::loader {

namespace {

struct Named {
  UINT virtualKey;
  const char* key;  // null: the key types text
  // Must not be null: the lookup makes a string of it unchecked.
  const char* code;
};

// Shift, Control and Alt arrive here without a side, so the left key's code stands for both.
constexpr std::array kNamed{
    Named{0x08, "Backspace", "Backspace"},   Named{0x09, "Tab", "Tab"},
    Named{0x0C, "Clear", "NumpadEqual"},     Named{0x0D, "Enter", "Enter"},
    Named{0x10, "Shift", "ShiftLeft"},       Named{0x11, "Control", "ControlLeft"},
    Named{0x12, "Alt", "AltLeft"},           Named{0x13, "Pause", "Pause"},
    Named{0x14, "CapsLock", "CapsLock"},     Named{0x1B, "Escape", "Escape"},
    Named{0x20, " ", "Space"},               Named{0x21, "PageUp", "PageUp"},
    Named{0x22, "PageDown", "PageDown"},     Named{0x23, "End", "End"},
    Named{0x24, "Home", "Home"},             Named{0x25, "ArrowLeft", "ArrowLeft"},
    Named{0x26, "ArrowUp", "ArrowUp"},       Named{0x27, "ArrowRight", "ArrowRight"},
    Named{0x28, "ArrowDown", "ArrowDown"},   Named{0x2C, "PrintScreen", "PrintScreen"},
    Named{0x2D, "Insert", "Insert"},         Named{0x2E, "Delete", "Delete"},
    Named{0x5B, "Meta", "MetaLeft"},         Named{0x5C, "Meta", "MetaRight"},
    Named{0x5D, "ContextMenu", "ContextMenu"}, Named{0x6A, "*", "NumpadMultiply"},
    Named{0x6B, "+", "NumpadAdd"},           Named{0x6D, "-", "NumpadSubtract"},
    Named{0x6E, ".", "NumpadDecimal"},       Named{0x6F, "/", "NumpadDivide"},
    Named{0x90, "NumLock", "NumLock"},       Named{0x91, "ScrollLock", "ScrollLock"},
    Named{0xBA, nullptr, "Semicolon"},       Named{0xBB, nullptr, "Equal"},
    Named{0xBC, nullptr, "Comma"},           Named{0xBD, nullptr, "Minus"},
    Named{0xBE, nullptr, "Period"},          Named{0xBF, nullptr, "Slash"},
    Named{0xC0, nullptr, "Backquote"},       Named{0xDB, nullptr, "BracketLeft"},
    Named{0xDC, nullptr, "Backslash"},       Named{0xDD, nullptr, "BracketRight"},
    Named{0xDE, nullptr, "Quote"},
};

}  // namespace

KeyNames NamesForVirtualKey(UINT virtualKey, bool shift) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // Letter keys equal the capitals' character codes: 0x42 gives "b", or "B" with Shift, and
    // "KeyB" either way.
    const char letter = static_cast<char>(shift ? virtualKey : virtualKey - 'A' + 'a');
    return {std::string(1, letter), std::string("Key") + static_cast<char>(virtualKey)};
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    const std::string digit(1, static_cast<char>(virtualKey));
    // With Shift a US layout types punctuation instead, so the key stays empty and only the code
    // is given.
    return {shift ? std::string() : digit, "Digit" + digit};
  }
  // Shift is ignored here: 0x65 gives "5" and "Numpad5".
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {
    const std::string digit(1, static_cast<char>('0' + virtualKey - 0x60));
    return {digit, "Numpad" + digit};
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    // Appended rather than "F" + number: GCC 12 at -O3 takes the latter for
    // an overlapping copy.
    std::string name = "F";
    // 0x70 gives F1 and 0x87, the range's end, F24.
    name += std::to_string(virtualKey - 0x70 + 1);
    return {name, name};
  }
  for (const Named& named : kNamed) {
    // A null key becomes an empty string, since a std::string cannot be built from null.
    if (named.virtualKey == virtualKey) return {named.key ? named.key : "", named.code};
  }
  return {};
}

}  // namespace engine::loader
