// What the control and its back end add to a script's round trip: the same
// evaluation measured in one run by the least raw DevTools client (the
// floor), by the engine's web view called directly, and through the control
// (ExecuteJavaScript, queued, and ExecuteJavaScriptSync), each compared with
// the floor at the end.

#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/engine_setup.h"
#include "bench/raw_browser.h"
#include "bench/side_by_side_report.h"
#include "browser/control/web_browser.h"
#include "edge/host/engine_host.h"
#include "edge/units.h"
#include "engine/public/webview2.h"
#include "runtime/text/ustring.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form.h"

namespace {

using namespace std::chrono_literals;

// Repeated, each on a fresh browser, and compared by their medians: the
// machine may be busy with other work.
constexpr int kRepeats = 3;
constexpr auto kTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(bench::kBrowserTimeout);

std::string g_executable;

void Floor_EvaluateRoundTrip(benchmark::State& state) {
  TempFolder folder;
  std::unique_ptr<bench::RawBrowser> browser;
  std::string session;
  if (std::string error = bench::LaunchWithPage(g_executable, folder.path(), &browser, &session); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  for (auto _ : state) {
    auto answer = browser->Call("Runtime.evaluate", params, session);
    if (!answer || (*answer)["result"].value("value", 0) != 2) {
      state.SkipWithError(("evaluation failed: " + browser->error()).c_str());
      break;
    }
  }
}

// A control on a form with its engine up, its profile in a folder of its own.
struct ControlPage {
  TempFolder folder;
  TForm* form = nullptr;
  TVuvWebBrowser* browser = nullptr;

  std::string Open() {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 800, 600);
    browser = new TVuvWebBrowser(form);
    browser->SetCacheFolder(runtime::FromUtf8(folder.path() + "/"));
    bool initialized = false;
    browser->OnInitialized = [&](TObject*) { initialized = true; };
    browser->SetBounds(0, 0, 640, 480);
    browser->SetParent(form);
    form->Show();
    const bool up = PumpMessagesUntil([&] { return initialized; }, kTimeout);
    browser->OnInitialized = nullptr;
    if (!up) return "the control's engine did not come up";
    // The built-in page first, so no navigation runs beside the scripts.
    return PumpMessagesUntil([&] { return browser->ExecuteJavaScriptSync(u"document.readyState") == u"\"complete\""; },
                             kTimeout)
               ? std::string()
               : "the control's page did not load";
  }

  ~ControlPage() {
    if (form) form->Free();
    PumpPending();
  }
};

void Engine_ExecuteScriptRoundTrip(benchmark::State& state) {
  ControlPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* controller = static_cast<ICoreWebView2Controller*>(page.browser->NativeBrowser());
  ComPtr<ICoreWebView2> webView;
  controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
  struct Done final : runtime::ComObject<ICoreWebView2ExecuteScriptCompletedHandler> {
    int calls = 0;
    int wrong = 0;
    HRESULT Invoke(HRESULT errorCode, LPCWSTR json) override {
      ++calls;
      if (errorCode != S_OK || !json || String(json) != u"2") ++wrong;
      return S_OK;
    }
  };
  ComPtr<Done> done(new Done);
  for (auto _ : state) {
    const int before = done->calls;
    webView->ExecuteScript(u"1+1", done.Get());
    if (!PumpMessagesUntil([&] { return done->calls > before; }, kTimeout) || done->wrong) {
      state.SkipWithError("ExecuteScript failed");
      break;
    }
  }
}

void Control_ExecuteJavaScriptRoundTrip(benchmark::State& state) {
  ControlPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  int calls = 0;
  int wrong = 0;
  const TVuvWebBrowserJavaScriptCompleteEvent completion = [&](const String& AValue) {
    ++calls;
    if (AValue != u"2") ++wrong;
  };
  for (auto _ : state) {
    const int before = calls;
    page.browser->ExecuteJavaScript(u"1+1", completion);
    if (!PumpMessagesUntil([&] { return calls > before; }, kTimeout) || wrong) {
      state.SkipWithError("ExecuteJavaScript failed");
      break;
    }
  }
}

void Control_ExecuteJavaScriptSyncRoundTrip(benchmark::State& state) {
  ControlPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    if (page.browser->ExecuteJavaScriptSync(u"1+1") != u"2") {
      state.SkipWithError("ExecuteJavaScriptSync failed");
      break;
    }
  }
}

BENCHMARK(Floor_EvaluateRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_ExecuteScriptRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ExecuteJavaScriptRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ExecuteJavaScriptSyncRoundTrip)
    ->Repetitions(kRepeats)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Each path against the floor; the control's own paths have a target.
struct Compared {
  const char* operation;
  const char* name;
  double target;  // at most this times the floor; 0 for none
};

constexpr const char* kFloor = "Floor_EvaluateRoundTrip";
constexpr Compared kCompared[] = {
    {"engine's web view, ExecuteScript", "Engine_ExecuteScriptRoundTrip", 0},
    {"control, ExecuteJavaScript (queued)", "Control_ExecuteJavaScriptRoundTrip", 1.15},
    {"control, ExecuteJavaScriptSync", "Control_ExecuteJavaScriptSyncRoundTrip", 1.15},
};

void PrintComparison(const bench::SideBySideReport& report) {
  const auto floor = report.Median(kFloor);
  std::printf("\nround trip of 1+1, median of %d runs; floor (raw pipe): %s\n", kRepeats,
              floor ? bench::FormatTime(*floor).c_str() : "-");
  std::printf("%-40s %12s %10s  %s\n", "path", "time", "x floor", "target");
  for (const Compared& c : kCompared) {
    const auto time = report.Median(c.name);
    const auto ratio = time && floor ? std::optional<double>(*time / *floor) : std::nullopt;
    std::printf("%-40s %12s %10s  %s\n", c.operation, time ? bench::FormatTime(*time).c_str() : "-",
                ratio ? bench::FormatRatio(*ratio).c_str() : "-", bench::FormatTarget(c.target, ratio).c_str());
  }
  const auto noteSkipped = [&](const char* name) {
    if (!report.Ran(name)) return;  // filtered out
    if (auto why = report.Skipped(name)) std::printf("    %s skipped: %s\n", name, why->c_str());
  };
  noteSkipped(kFloor);
  for (const Compared& c : kCompared) noteSkipped(c.name);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a dead browser fails the write instead
  // The control's page is measured without a window on a screen.
  setenv("VUV_HEADLESS", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bench::EngineSetup engine;
  if (!bench::FindEngine("control_bench", &engine)) return 1;
  g_executable = engine.executable;
  // The control's back end loads the same loader library, as a program does.
  engine_host::LoaderFolder =
      runtime::FromUtf8(std::filesystem::path(VUV_LOADER_PATH).parent_path().string() + "/");
  {
    TUnitScope units(WebBrowserUnits());
    if (!engine_host::LoaderLoaded) {
      std::fprintf(stderr, "control_bench: the back end did not load %s\n", VUV_LOADER_PATH);
      return 1;
    }
    Application()->Initialize();
    std::printf("browser: %s\nloader:  %s\n", g_executable.c_str(), VUV_LOADER_PATH);
    bench::SideBySideReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    PrintComparison(report);
    DoneApplication();
  }
  benchmark::Shutdown();
  FreeLibrary(engine.module);
  return 0;
}
