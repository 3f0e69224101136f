#pragma once
// The per-view switches.

#include "engine/public/types.h"

struct ICoreWebView2Settings : IUnknown {
  static constexpr GUID IID = "{93332BE1-07AA-4C64-9E83-E2C8647FA525}"_guid;
  using Inherited = IUnknown;

  virtual HRESULT get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  virtual HRESULT put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  virtual HRESULT put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  virtual HRESULT get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  // On (the default), the engine answers the page's script dialogs itself;
  // off, it raises ScriptDialogOpening for the host to answer.
  virtual HRESULT get_AreDefaultScriptDialogsEnabled(BOOL* enabled) = 0;
  virtual HRESULT put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr GUID IID = "{9D2EB5FF-9366-4D5A-BF19-4A1C4107840B}"_guid;
  using Inherited = ICoreWebView2Settings;

  virtual HRESULT get_UserAgent(LPWSTR* userAgent) = 0;
  virtual HRESULT put_UserAgent(LPCWSTR userAgent) = 0;
};
