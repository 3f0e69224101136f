#pragma once
// Values across the engine boundary: strings borrowed zero-terminated UTF-16
// in and task-allocator copies out; plain values written through the
// caller's pointer.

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

template <class Value>
HRESULT CopyOut(Value value, Value* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

inline HRESULT CopyOut(bool value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// Reads a string property through its getter as UTF-8; the getter's buffer
// is ours to free, on failure too, and its failure is the call's.
template <class Object, class Owner>
HRESULT ReadText(Object* object, HRESULT (Owner::*getter)(LPWSTR*), std::string* out) {
  LPWSTR value = nullptr;
  const HRESULT hr = (object->*getter)(&value);
  const String text = runtime::TakeCoTaskMemString(value);
  if (SUCCEEDED(hr)) *out = runtime::ToUtf8(text);
  return hr;
}

// A null argument reads as empty.
inline std::string Utf8(LPCWSTR text) { return text ? runtime::ToUtf8(text) : std::string(); }

}  // namespace engine::loader
