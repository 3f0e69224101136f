// Script results as JSON text, and where completions run.

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"

namespace conformance {
namespace {

struct ScriptOutcome {
  bool done = false;
  HRESULT result = S_OK;
  std::string json;
  bool onCreatingThread = false;
};

// The handler writes through outcome when the script completes, so the outcome must live until
// then. A null json is stored as an empty string.
ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> Collect(ScriptOutcome* outcome, DWORD thread) {
  return MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([outcome, thread](HRESULT hr, LPCWSTR json) {
    outcome->done = true;
    outcome->result = hr;
    outcome->json = json ? runtime::ToUtf8(json) : std::string();
    outcome->onCreatingThread = GetCurrentThreadId() == thread;
    return S_OK;
  });
}

TEST_F(EngineConformance, ScriptResultsArriveAsJsonText) {
  const std::vector<ScriptCase> cases = {
      {"string", "'abc'", "\"abc\""},
      {"string with escapes", "'a\"b\\\\c\\n'", "\"a\\\"b\\\\c\\n\""},
      {"number", "1 + 2", "3"},
      {"fraction", "1 / 4", "0.25"},
      {"object", "({a: 1, b: [true, null, 'x']})", "{\"a\":1,\"b\":[true,null,\"x\"]}"},
      {"undefined", "undefined", "null"},
      {"throws", "throw new Error('boom')", std::nullopt},
  };
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/a.html")));
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the script runs, as the scripted engine can answer only what it has been
    // told.
    engine_->TeachScript(c);
    ScriptOutcome outcome;
    const std::u16string script = runtime::FromUtf8(c.script);
    ASSERT_EQ(Call([&] { return webView_->ExecuteScript(script.c_str(), Collect(&outcome, thread_).Get()); }), S_OK);
    // Tested before pumping: the completion has to arrive through the message loop, not from
    // within ExecuteScript.
    EXPECT_FALSE(outcome.done) << "the completion ran inside the call";
    ASSERT_TRUE(PumpUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.onCreatingThread);
    if (c.json) {
      EXPECT_EQ(outcome.result, S_OK);
      EXPECT_EQ(outcome.json, *c.json);
    } else {
      // Any failing code will do, and the JSON text is left unchecked for a script that throws.
      EXPECT_TRUE(FAILED(outcome.result)) << "a script that throws must fail";
    }
  }
}

// The framed /c.html has a paragraph too, with the text c, so the expected b also stands for the
// top document.
TEST_F(EngineConformance, ScriptsRunInTheCurrentDocument) {
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/b.html")));
  const ScriptCase read{"text", "document.querySelector('p').textContent", "\"b\""};
  engine_->TeachScript(read);
  ScriptOutcome outcome;
  const std::u16string script = runtime::FromUtf8(read.script);
  ASSERT_EQ(webView_->ExecuteScript(script.c_str(), Collect(&outcome, thread_).Get()), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return outcome.done; }));
  EXPECT_EQ(outcome.json, "\"b\"");
}

}  // namespace
}  // namespace conformance
