/*
 * Passes each switch to the view held in view_, so no setting is stored here. Flag getters share
 * one helper for the null check and the BOOL conversion; flag setters take any nonzero BOOL as
 * true. Script and user agent changes go through methods of the view and are refused once it is
 * closed.
 */
#include "engine/loader/settings.h"

#include "engine/loader/com_strings.h"
#include "engine/loader/web_view.h"

namespace engine::loader {

namespace {

HRESULT Read(bool flag, BOOL* out) {
  if (!out) return E_POINTER;
  *out = flag ? TRUE : FALSE;
  return S_OK;
}

}  // namespace

HRESULT Settings::get_AreDevToolsEnabled(BOOL* value) {
  return Read(view_->settingsValues().devToolsEnabled, value);
}

HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
  view_->settingsValues().devToolsEnabled = value != FALSE;
  // Told only after the new value is stored, so the view finds it in place.
  view_->DevToolsSwitched();
  return S_OK;
}

HRESULT Settings::get_IsScriptEnabled(BOOL* value) { return Read(view_->settingsValues().scriptEnabled, value); }

HRESULT Settings::put_IsScriptEnabled(BOOL value) {
  if (view_->IsClosed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  view_->SetScriptEnabled(value != FALSE);
  return S_OK;
}

HRESULT Settings::get_AreDefaultContextMenusEnabled(BOOL* value) {
  return Read(view_->settingsValues().defaultContextMenusEnabled, value);
}

HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
  view_->settingsValues().defaultContextMenusEnabled = value != FALSE;
  return S_OK;
}

HRESULT Settings::get_AreDefaultScriptDialogsEnabled(BOOL* value) {
  return Read(view_->settingsValues().defaultScriptDialogsEnabled, value);
}

HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
  view_->settingsValues().defaultScriptDialogsEnabled = value != FALSE;
  return S_OK;
}

HRESULT Settings::get_UserAgent(LPWSTR* value) {
  // Making the string can throw, and no exception may cross a COM call, so it becomes an error
  // code.
  try {
    return CopyOut(view_->UserAgent(), value);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
  // Checked first, so null gives E_POINTER even on a closed view.
  if (!value) return E_POINTER;
  if (view_->IsClosed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  try {
    view_->SetUserAgent(Utf8(value));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace engine::loader
