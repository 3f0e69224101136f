#pragma once
// Values read through the engine's getters and handed to its setters. A
// value changes only when its getter succeeds; a text's buffer is given back
// whether or not it did.

#include "engine/public/webview2.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"

#include <utility>

template <class Object, class Owner, class T>
bool ReadValue(Object* object, HRESULT (Owner::*getter)(T*), T& value) {
  if (!object) return false;
  T read{};
  if (FAILED((object->*getter)(&read))) return false;
  value = read;
  return true;
}

// The engine hands out BOOL: any non-zero is true.
template <class Object, class Owner>
bool ReadBool(Object* object, HRESULT (Owner::*getter)(BOOL*), bool& value) {
  BOOL read = FALSE;
  if (!ReadValue(object, getter, read)) return false;
  value = read != FALSE;
  return true;
}

// The flag, false when the getter fails.
template <class Object, class Owner>
bool ReadFlag(Object* object, HRESULT (Owner::*getter)(BOOL*)) {
  bool value = false;
  ReadBool(object, getter, value);
  return value;
}

template <class Object, class Owner>
bool ReadText(Object* object, HRESULT (Owner::*getter)(LPWSTR*), String& value) {
  if (!object) return false;
  LPWSTR text = nullptr;
  const HRESULT hr = (object->*getter)(&text);
  String read = runtime::TakeCoTaskMemString(text);
  if (FAILED(hr)) return false;
  value = std::move(read);
  return true;
}

// The text, empty when the getter fails.
template <class Object, class Owner>
String ReadText(Object* object, HRESULT (Owner::*getter)(LPWSTR*)) {
  String value;
  ReadText(object, getter, value);
  return value;
}

// Enumerations cross by number, so a value a newer engine adds survives.
template <class To, class From>
To ByNumber(From value) {
  return static_cast<To>(static_cast<int>(value));
}

inline BOOL ToBool(bool value) { return value ? TRUE : FALSE; }

