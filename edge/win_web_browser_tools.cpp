// The engine's own windows: its developer tools and its task manager. The
// developer tools are asked for whatever EnableShowDebugConsole says; the
// engine applies its own setting.

#include "edge/win_web_browser.h"

void TVuvWinWebBrowser::ShowDebugConsole() {
  if (FWebBrowserWebView2) FWebBrowserWebView2->OpenDevToolsWindow();
}

void TVuvWinWebBrowser::OpenTaskManager() {
  if (auto view = FWebBrowserWebView2.As<ICoreWebView2_6>()) view->OpenTaskManagerWindow();
}
