#pragma once
// The names a page's key events carry for a virtual key: `key` (what the key
// means) and `code` (where it sits, as on a US keyboard). The page decides
// by them what a key does: Tab moves the focus, Enter submits, Escape closes.

#include <string>

#include "runtime/com/types.h"

namespace engine::loader {

struct KeyNames {
  std::string key;   // empty: unknown
  std::string code;  // empty: unknown
};

// For a key that types text, `key` is the text of a US layout's key (the
// letter in the case Shift gives it, the digit); the text itself comes in
// the character events.
KeyNames NamesForVirtualKey(UINT virtualKey, bool shift);

}  // namespace engine::loader
