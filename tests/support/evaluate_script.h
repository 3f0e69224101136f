#pragma once
// Runs a script in a control's page through the engine and waits for its
// result, for tests that drive a real browser.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "engine/public/webview2.h"
#include "engine/support/make_handler.h"
#include "runtime/text/ustring.h"
#include "tests/support/pump_messages.h"

// The script's result as JSON text; empty when there is no view yet or the
// script did not complete in time. The answer is shared with the handler, so
// a completion that comes after the timeout writes into nothing that is gone.
inline std::string EvaluateScript(ICoreWebView2Controller* controller, const std::u16string& script,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  if (!controller) return {};
  ComPtr<ICoreWebView2> webView;
  controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
  if (!webView) return {};
  auto answer = std::make_shared<std::pair<bool, std::string>>();
  webView->ExecuteScript(script.c_str(), MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                             [answer](HRESULT, LPCWSTR json) {
                                               answer->second = json ? runtime::ToUtf8(json) : std::string();
                                               answer->first = true;
                                             })
                                             .Get());
  PumpMessagesUntil([&] { return answer->first; }, timeout);
  return answer->second;
}
