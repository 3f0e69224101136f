#pragma once
// The web view's switches. Every settings object of a view reads and writes
// the view's one set of values; a change reaches the page at once.

#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"

namespace engine::loader {

class WebView;

class Settings final : public runtime::ComObject<ICoreWebView2Settings2> {
 public:
  explicit Settings(ComPtr<WebView> view) : view_(std::move(view)) {}

  HRESULT get_AreDevToolsEnabled(BOOL* value) override;
  // Off: no developer tools window opens (devtools_window.h).
  HRESULT put_AreDevToolsEnabled(BOOL value) override;
  HRESULT get_IsScriptEnabled(BOOL* value) override;
  HRESULT put_IsScriptEnabled(BOOL value) override;
  HRESULT get_AreDefaultContextMenusEnabled(BOOL* value) override;
  // Recorded for the view's own context menu.
  HRESULT put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
  HRESULT put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  HRESULT get_UserAgent(LPWSTR* value) override;
  HRESULT put_UserAgent(LPCWSTR value) override;

 private:
  ComPtr<WebView> view_;
};

}  // namespace engine::loader
