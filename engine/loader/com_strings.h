#pragma once
// Strings across the engine boundary: borrowed zero-terminated UTF-16 in,
// task-allocator copies out.

#include <string>
#include <string_view>

#include "runtime/com/task_memory.h"
#include "runtime/com/types.h"
#include "runtime/text/ustring.h"

namespace engine::loader {

inline HRESULT CopyOut(std::u16string_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    LPWSTR copy = runtime::CoTaskMemDup(text);
    if (!copy) return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

inline HRESULT CopyOut(std::string_view utf8, LPWSTR* out) {
  try {
    return CopyOut(std::u16string_view(runtime::FromUtf8(utf8)), out);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// A null argument reads as empty.
inline std::string Utf8(LPCWSTR text) { return text ? runtime::ToUtf8(text) : std::string(); }

}  // namespace engine::loader
