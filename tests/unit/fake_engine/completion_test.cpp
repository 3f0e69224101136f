// Asynchronous calls complete later, from the message loop of the thread that
// made the call, never inside it; creation through the loader's entry points.

#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "runtime/com/memory_stream.h"
#include "tests/support/fake_engine/engine.h"
#include "engine/support/make_handler.h"
#include "tests/unit/fake_engine/fake_engine_test_support.h"

namespace fake_engine {
namespace {

using ::PumpPending;
using testing::PumpUntil;
using testing::Take;

// Holds what a creation handler was called with, so that a test can inspect it after the message
// loop has run.
struct EnvironmentResult {
  // Empty until the handler has run, which keeps "not called yet" apart from "called with an
  // error".
  std::optional<HRESULT> hr;
  // An owning reference, which keeps the environment usable after the handler has returned.
  ComPtr<ICoreWebView2Environment> environment;
  DWORD thread = 0;
};

// The handler writes through a bare pointer and does not keep the result alive, so the result has
// to outlive the completion. The tests therefore pump messages before their result goes out of
// scope.
ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> Record(EnvironmentResult* result) {
  return MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [result](HRESULT hr, ICoreWebView2Environment* environment) {
        result->hr = hr;
        result->environment = environment;
        result->thread = GetCurrentThreadId();
      });
}

class FakeEngineCompletion : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(PumpPending()); }

  // The loader's free functions find this engine without being handed it, so it has to exist
  // before a test calls them.
  Engine engine;
};

TEST_F(FakeEngineCompletion, EnvironmentCompletesLaterOnTheCallingThread) {
  EnvironmentResult result;
  // The pointer returned by Record is released at the end of this statement, so the engine must
  // hold its own reference to the handler until the completion runs.
  ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, u"/tmp/profile", nullptr, Record(&result).Get()), S_OK);
  EXPECT_FALSE(result.hr) << "never inside the call";
  // Stops the test on a time-out, since the optional is dereferenced next.
  ASSERT_TRUE(PumpUntil([&] { return result.hr.has_value(); }));
  EXPECT_EQ(*result.hr, S_OK);
  EXPECT_EQ(result.thread, GetCurrentThreadId());
  ASSERT_TRUE(result.environment);
  // The object that reached the handler must be the very one the engine recorded, not a copy or a
  // wrapper.
  EXPECT_EQ(engine.LastEnvironment().Get(), static_cast<Environment*>(result.environment.Get()));

  LPWSTR text = nullptr;
  ASSERT_EQ(result.environment->get_BrowserVersionString(&text), S_OK);
  EXPECT_EQ(Take(text), kDefaultBrowserVersion);
  auto seven = result.environment.As<ICoreWebView2Environment7>();
  ASSERT_TRUE(seven);
  ASSERT_EQ(seven->get_UserDataFolder(&text), S_OK);
  EXPECT_EQ(Take(text), "/tmp/profile");
  // The log holds five entries for this call: "null" for the missing browser folder, the data
  // folder, and three empty strings, as no options object was passed.
  ASSERT_NE(engine.LastCall("CreateCoreWebView2EnvironmentWithOptions"), nullptr);
  EXPECT_EQ(engine.LastCall("CreateCoreWebView2EnvironmentWithOptions")->args,
            (std::vector<std::string>{"null", "/tmp/profile", "", "", ""}));
}

// A failure shows up in exactly one place. Either the call returns the error and the handler never
// runs, or the call returns S_OK and the handler receives the error.
TEST_F(FakeEngineCompletion, EnvironmentFailsAtOnceOrInTheCompletion) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char16_t* userDataFolder;
    HRESULT atOnce;
    // Empty means that the handler must not be called at all.
    std::optional<HRESULT> completion;
  };
  const Case cases[] = {
      {"ordered at once", [&] { engine.FailCall("CreateCoreWebView2EnvironmentWithOptions", E_ACCESSDENIED); },
       u"/tmp/p", E_ACCESSDENIED, std::nullopt},
      {"ordered in the completion",
       [&] {
         engine.FailCall("CreateCoreWebView2EnvironmentWithOptions", E_ABORT, FailTimes::Once, FailWhen::InCompletion);
       },
       u"/tmp/p", S_OK, E_ABORT},
      {"no browser", [&] { engine.SetBrowserVersion(std::nullopt); }, u"/tmp/p", kNoBrowser, std::nullopt},
      {"relative folder", [] {}, u"profile", E_INVALIDARG, std::nullopt},
      {"no folder", [] {}, nullptr, E_INVALIDARG, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes what the previous row arranged. The first row orders a failure that stands until it
    // is stopped, and the row without a browser clears the version; either would otherwise decide
    // the outcome of the rows after it.
    engine.StopFailing("CreateCoreWebView2EnvironmentWithOptions");
    engine.SetBrowserVersion(kDefaultBrowserVersion);
    c.arrange();
    EnvironmentResult result;
    // Calls the engine directly, and the failure ordered under the loader export's name applies
    // here as well.
    EXPECT_EQ(engine.CreateEnvironment(nullptr, c.userDataFolder, nullptr, Record(&result).Get()), c.atOnce);
    // Pumps what is there and does not wait for a condition, because in four of the five rows no
    // completion is due. One that ran by mistake would fill in the result and fail the next check.
    PumpPending();
    EXPECT_EQ(result.hr, c.completion);
    EXPECT_FALSE(result.environment);
  }
  // Without a handler the outcome could not be reported later, so the call is refused at once.
  EXPECT_EQ(engine.CreateEnvironment(nullptr, u"/tmp/p", nullptr, nullptr), E_POINTER);
}

TEST_F(FakeEngineCompletion, TheFreeFunctionsUseTheNewestEngine) {
  {
    // While this second engine exists, the free functions reach it and report 9.9.9.9. Once it is
    // destroyed at the end of the block they go back to the fixture's engine and its default
    // version.
    Engine inner;
    inner.SetBrowserVersion("9.9.9.9");
    LPWSTR version = nullptr;
    ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), S_OK);
    EXPECT_EQ(Take(version), "9.9.9.9");
  }
  LPWSTR version = nullptr;
  // The folder is only recorded in the log; the version reported is still the engine's own.
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(u"/opt/browser", &version), S_OK);
  EXPECT_EQ(Take(version), kDefaultBrowserVersion);
  EXPECT_EQ(engine.LastCall("GetAvailableCoreWebView2BrowserVersionString")->args,
            std::vector<std::string>{"/opt/browser"});

  engine.SetBrowserVersion(std::nullopt);
  // A marker that is never dereferenced, to prove that the failed lookup resets the out value to
  // null.
  version = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), kNoBrowser);
  EXPECT_EQ(version, nullptr);
  // The engine still has no browser at this point, yet the answer is E_POINTER, so the out pointer
  // is checked first.
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, nullptr), E_POINTER);
}

TEST_F(FakeEngineCompletion, EnvironmentReadsTheOptions) {
  // Plays the part of a host's options object. The getters give fixed answers and the setters
  // accept a value and drop it, so the settings found later must have been read through the
  // getters.
  class Options final : public runtime::ComObject<ICoreWebView2EnvironmentOptions> {
   public:
    HRESULT get_AdditionalBrowserArguments(LPWSTR* v) override { return OutText(v, std::string("--a --b")); }
    HRESULT put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
    HRESULT get_Language(LPWSTR* v) override { return OutText(v, std::string("de")); }
    HRESULT put_Language(LPCWSTR) override { return S_OK; }
    HRESULT get_TargetCompatibleBrowserVersion(LPWSTR* v) override { return OutText(v, std::string("100.0")); }
    HRESULT put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* v) override { return Out(v, FALSE); }
    HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
  };
  ComPtr<ICoreWebView2EnvironmentOptions> options(new Options);
  EnvironmentResult result;
  ASSERT_EQ(engine.CreateEnvironment(u"/opt/b", u"/tmp/p", options.Get(), Record(&result).Get()), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return result.hr.has_value(); }));
  // Refers into the environment itself, which the reference held by the result keeps alive during
  // the checks.
  const auto& settings = engine.LastEnvironment()->settings;
  EXPECT_EQ(settings.browserExecutableFolder, "/opt/b");
  EXPECT_EQ(settings.additionalBrowserArguments, "--a --b");
  EXPECT_EQ(settings.language, "de");
  EXPECT_EQ(settings.targetCompatibleBrowserVersion, "100.0");
}

TEST_F(FakeEngineCompletion, ControllerCompletesLaterWithItsWebView) {
  auto environment = engine.MakeEnvironment();
  // Filled inside the handler; as an owning pointer it keeps the controller alive after the
  // handler has returned.
  ComPtr<ICoreWebView2Controller> controller;
  bool done = false;
  // The window value 5 is read back from the finished controller below, which shows that it was
  // carried from the call into the later completion.
  ASSERT_EQ(environment->CreateCoreWebView2Controller(
                5, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                       [&](HRESULT hr, ICoreWebView2Controller* created) {
                         EXPECT_EQ(hr, S_OK);
                         controller = created;
                         done = true;
                       })
                       .Get()),
            S_OK);
  EXPECT_FALSE(done);
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  ASSERT_TRUE(controller);
  HWND parent = 0;
  controller->get_ParentWindow(&parent);
  EXPECT_EQ(parent, 5u);
  ComPtr<ICoreWebView2> webView;
  ASSERT_EQ(controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf()), S_OK);
  // Both ways to the web view, through the controller and through the engine's record, must lead
  // to the same interface pointer.
  EXPECT_EQ(webView.Get(), static_cast<ICoreWebView2*>(engine.LastWebView().Get()));
  EXPECT_EQ(controller.Get(), static_cast<ICoreWebView2Controller*>(engine.LastController().Get()));

  // Only the second creation is affected. It is accepted like the first, and then the handler gets
  // the error together with a null controller, so a handler has to check the HRESULT before it
  // uses the pointer.
  engine.FailCall("ICoreWebView2Environment::CreateCoreWebView2Controller", E_ABORT, FailTimes::Once,
                  FailWhen::InCompletion);
  std::optional<HRESULT> failed;
  environment->CreateCoreWebView2Controller(
      0, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
             [&](HRESULT hr, ICoreWebView2Controller* created) {
               failed = hr;
               EXPECT_EQ(created, nullptr);
             })
             .Get());
  ASSERT_TRUE(PumpUntil([&] { return failed.has_value(); }));
  EXPECT_EQ(*failed, E_ABORT);
}

TEST_F(FakeEngineCompletion, ScriptsAnswerAsTaught) {
  // Script results are JSON text, so a string result includes its quotation marks.
  engine.TeachScript("document.title", R"("A")");
  // Teaching no value makes the script fail: the handler gets E_FAIL and "null". A script that was
  // never taught also gives "null" but with S_OK, so a forgotten TeachScript looks like a script
  // without a result, not like an error.
  engine.TeachScript("throw 1", std::nullopt);
  auto webView = engine.MakeController()->webView;
  struct Case {
    const char16_t* script;
    HRESULT hr;
    std::string json;
  };
  const Case cases[] = {
      {u"document.title", S_OK, R"("A")"}, {u"throw 1", E_FAIL, "null"}, {u"untaught()", S_OK, "null"}};
  for (const Case& c : cases) {
    // Fresh for each row, so that an answer left from the row before cannot satisfy the wait.
    std::optional<std::pair<HRESULT, std::string>> result;
    ASSERT_EQ(webView->ExecuteScript(c.script, MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                                    [&](HRESULT hr, LPCWSTR json) {
                                                      result.emplace(hr, runtime::ToUtf8(runtime::FromWStr(json)));
                                                    })
                                                    .Get()),
              S_OK);
    EXPECT_FALSE(result);
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->first, c.hr);
    EXPECT_EQ(result->second, c.json);
  }
}

TEST_F(FakeEngineCompletion, CaptureAndDevToolsAndPrintingComplete) {
  auto webView = engine.MakeController()->webView;
  engine.TeachDevToolsMethod("Browser.getVersion", R"({"product":"x"})");
  ComPtr<IStream> stream = runtime::CreateMemoryStream();
  // One count for each operation started below. Each handler takes one off, so the test waits for
  // all four without relying on the order in which they finish.
  int pending = 4;
  // Starts as a failure, so the S_OK expected at the end can only have been written by the
  // handler.
  HRESULT captured = E_FAIL;
  std::string devtools;
  ASSERT_EQ(webView->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream.Get(),
                                    MakeHandler<ICoreWebView2CapturePreviewCompletedHandler>([&](HRESULT hr) {
                                      captured = hr;
                                      --pending;
                                    }).Get()),
            S_OK);
  ASSERT_EQ(webView->CallDevToolsProtocolMethod(u"Browser.getVersion", u"{}",
                                                MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
                                                    [&](HRESULT hr, LPCWSTR json) {
                                                      EXPECT_EQ(hr, S_OK);
                                                      devtools = runtime::ToUtf8(runtime::FromWStr(json));
                                                      --pending;
                                                    })
                                                    .Get()),
            S_OK);
  ASSERT_EQ(webView->Print(nullptr, MakeHandler<ICoreWebView2PrintCompletedHandler>(
                                        [&](HRESULT hr, COREWEBVIEW2_PRINT_STATUS status) {
                                          EXPECT_EQ(hr, S_OK);
                                          EXPECT_EQ(status, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
                                          --pending;
                                        })
                                        .Get()),
            S_OK);
  ASSERT_EQ(webView->PrintToPdfStream(nullptr, MakeHandler<ICoreWebView2PrintToPdfStreamCompletedHandler>(
                                                   [&](HRESULT hr, IStream* pdf) {
                                                     EXPECT_EQ(hr, S_OK);
                                                     EXPECT_NE(pdf, nullptr);
                                                     --pending;
                                                   })
                                                   .Get()),
            S_OK);
  // Still at four after all the calls have returned, so none of them completed inside its own
  // call.
  EXPECT_EQ(pending, 4);
  ASSERT_TRUE(PumpUntil([&] { return pending == 0; }));
  EXPECT_EQ(captured, S_OK);
  EXPECT_EQ(devtools, R"({"product":"x"})");
  STATSTG stat;
  // STATFLAG_NONAME leaves the stream's name out of the answer; otherwise the caller would have to
  // free that string.
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_GT(stat.cbSize.QuadPart, 0u) << "the image went into the stream";
}

TEST_F(FakeEngineCompletion, QueuedTasksOutliveTheEngineSafely) {
  // Declared outside the block because the handler writes to it after the engine is gone.
  bool done = false;
  {
    Engine shortLived;
    // This reference ends with the block too, so the queued completion has to keep alive whatever
    // it still needs.
    auto webView = shortLived.MakeController()->webView;
    shortLived.TeachScript("x", "1");
    // The completion must still deliver the taught answer, although it runs only after the engine
    // that was taught has been destroyed.
    webView->ExecuteScript(u"x", MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT hr, LPCWSTR json) {
                                   EXPECT_EQ(hr, S_OK);
                                   EXPECT_EQ(runtime::FromWStr(json), u"1");
                                   done = true;
                                 }).Get());
    // Leaves navigation work behind that no handler waits for; the last pump of the test runs it
    // without an engine.
    webView->Navigate(u"http://a/");
  }
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_TRUE(PumpPending());
}

TEST_F(FakeEngineCompletion, EnvironmentMakesRequestsAndPrintSettings) {
  auto environment = engine.MakeEnvironment();
  ComPtr<ICoreWebView2WebResourceRequest> request;
  // Headers arrive as one text with a line for each. "B:  two " becomes the name B with the value
  // "two", without the blanks on either side, and the lookup of "b" below finds it because header
  // names ignore case.
  ASSERT_EQ(environment->CreateWebResourceRequest(u"http://a/", u"POST", nullptr, u"A: 1\r\nB:  two \r\n",
                                                  request.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  ASSERT_EQ(request->get_Headers(headers.ReleaseAndGetAddressOf()), S_OK);
  LPWSTR text = nullptr;
  ASSERT_EQ(headers->GetHeader(u"b", &text), S_OK);
  EXPECT_EQ(Take(text), "two");
  EXPECT_EQ(headers->GetHeader(u"C", &text), kNotFound);
  // A line without a colon makes the whole creation fail; it is not skipped.
  EXPECT_EQ(environment->CreateWebResourceRequest(u"http://a/", u"GET", nullptr, u"no colon",
                                                  request.ReleaseAndGetAddressOf()),
            E_INVALIDARG);

  ComPtr<ICoreWebView2PrintSettings> print;
  ASSERT_EQ(environment->CreatePrintSettings(print.ReleaseAndGetAddressOf()), S_OK);
  struct Case {
    const char* what;
    // A pointer to member lets one table drive several setters that share the same signature.
    HRESULT (ICoreWebView2PrintSettings::*put)(double);
    double value;
    HRESULT expected;
  };
  // The limits depend on the property: a zero margin is accepted, a zero width is not. The last
  // row matters because NaN compares false with every number, so a setter that only tested for
  // values below or above a limit would let it through.
  const Case cases[] = {
      {"scale in range", &ICoreWebView2PrintSettings::put_ScaleFactor, 1.5, S_OK},
      {"scale too small", &ICoreWebView2PrintSettings::put_ScaleFactor, 0.05, E_INVALIDARG},
      {"scale too large", &ICoreWebView2PrintSettings::put_ScaleFactor, 2.5, E_INVALIDARG},
      {"zero width", &ICoreWebView2PrintSettings::put_PageWidth, 0.0, E_INVALIDARG},
      {"negative margin", &ICoreWebView2PrintSettings::put_MarginTop, -1.0, E_INVALIDARG},
      {"zero margin", &ICoreWebView2PrintSettings::put_MarginLeft, 0.0, S_OK},
      {"not a number", &ICoreWebView2PrintSettings::put_PageHeight, std::nan(""), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parentheses are required, since a function call binds more tightly than the
    // pointer-to-member operator.
    EXPECT_EQ((print.Get()->*c.put)(c.value), c.expected);
  }
  // The rows ran in order on one object: 1.5 was accepted first, then 0.05 and 2.5 were refused,
  // so 1.5 must still be there.
  double scale = 0;
  print->get_ScaleFactor(&scale);
  EXPECT_EQ(scale, 1.5) << "the rejected values left the accepted one";
}

}  // namespace
}  // namespace fake_engine
