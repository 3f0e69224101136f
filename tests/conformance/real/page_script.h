#pragma once
// A script run in the real engine's page, for the tests that check what the
// page sees.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"

namespace conformance {

// The script's value as JSON, or "throws" when it threw.
inline std::string Evaluate(ICoreWebView2* webView, const std::string& script) {
  // Kept by the completion too: it may come after the wait gave up.
  struct Answer {
    bool done = false;
    std::string json;
  };
  auto answer = std::make_shared<Answer>();
  const std::u16string text = runtime::FromUtf8(script);
  const HRESULT hr = webView->ExecuteScript(
      text.c_str(), MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([answer](HRESULT error, LPCWSTR result) {
                      answer->done = true;
                      answer->json = FAILED(error) ? "throws" : runtime::ToUtf8(result ? result : u"");
                    }).Get());
  if (FAILED(hr)) return "call failed";
  if (!PumpUntil([&] { return answer->done; })) return "no answer";
  return answer->json;
}

// Calls the method on the host's DevTools session and waits for the answer:
// the result's JSON, or "failed:" and the error's.
inline std::string CallDevToolsMethod(ICoreWebView2* webView, const char16_t* method, const std::string& params) {
  struct Answer {
    bool done = false;
    std::string outcome;
  };
  auto answer = std::make_shared<Answer>();
  const std::u16string text = runtime::FromUtf8(params);
  const auto view2 = ComPtr<ICoreWebView2>(webView).As<ICoreWebView2_2>();
  if (!view2) return "no ICoreWebView2_2";
  const HRESULT hr = view2->CallDevToolsProtocolMethod(
      method, text.c_str(),
      MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([answer](HRESULT error, LPCWSTR json) {
        answer->done = true;
        answer->outcome = (FAILED(error) ? "failed:" : "") + runtime::ToUtf8(json ? json : u"");
      }).Get());
  if (FAILED(hr)) return "call failed";
  if (!PumpUntil([&] { return answer->done; })) return "no answer";
  return answer->outcome;
}

// The script's value once its promise settles, as JSON; "throws: " and the
// error's text when it throws or its promise is rejected. `gesture`: run as
// if the page's user had just clicked, as APIs that need one want.
inline std::string Settle(ICoreWebView2* webView, const std::string& script, bool gesture = false) {
  const nlohmann::json params = {
      {"expression", script}, {"awaitPromise", true}, {"returnByValue", true}, {"userGesture", gesture}};
  const std::string answer = CallDevToolsMethod(webView, u"Runtime.evaluate", params.dump());
  const nlohmann::json result = nlohmann::json::parse(answer, nullptr, false);
  if (!result.is_object()) return answer;
  if (result.contains("exceptionDetails")) {
    return "throws: " + result["exceptionDetails"].value("exception", nlohmann::json::object()).value(
                            "description", std::string());
  }
  return result.value("result", nlohmann::json::object()).value("value", nlohmann::json()).dump();
}

// A view showing a plain page of the test site, /page.html titled "Page".
class OnAPage : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    if (HasFatalFailure()) return;
    engine_->Serve({"/page.html", "Page", "<p>page</p>", {}});
    ASSERT_TRUE(NavigateAndWait(engine_->Url("/page.html")));
  }
};

}  // namespace conformance
