#pragma once
// A script run in the real engine's page, for the tests that check what the
// page sees.

#include <string>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"

namespace conformance {

// The script's value as JSON, or "throws" when it threw.
inline std::string Evaluate(ICoreWebView2* webView, const std::string& script) {
  bool done = false;
  std::string json;
  const std::u16string text = runtime::FromUtf8(script);
  const HRESULT hr = webView->ExecuteScript(
      text.c_str(), MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT error, LPCWSTR result) {
                      done = true;
                      json = FAILED(error) ? "throws" : runtime::ToUtf8(result ? result : u"");
                    }).Get());
  if (FAILED(hr)) return "call failed";
  if (!PumpUntil([&] { return done; })) return "no answer";
  return json;
}

}  // namespace conformance
