// What the control and its back end add on top of the browser, measured in
// one run by the least raw DevTools client (the floor), by the engine's web
// view called directly, and through the control, each compared with the
// floor at the end: a script's round trip (ExecuteJavaScript, queued, and
// ExecuteJavaScriptSync), and a message the page posts until the control's
// OnWebMessageReceived runs; a 200 MB download from a loopback server through
// the control against curl fetching the same file from the same server, with
// the memory the host process takes on while the control downloads.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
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
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "tests/support/download_server/download_server.h"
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

// Opens the page; a benchmark that cannot have it is skipped with the reason.
bool OpenOrSkip(ControlPage& page, benchmark::State& state) {
  const std::string error = page.Open();
  if (!error.empty()) state.SkipWithError(error.c_str());
  return error.empty();
}

// The engine's web view under the control.
ComPtr<ICoreWebView2> WebViewOf(const ControlPage& page) {
  auto* controller = static_cast<ICoreWebView2Controller*>(page.browser->NativeBrowser());
  ComPtr<ICoreWebView2> webView;
  if (controller) controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
  return webView;
}

void Engine_ExecuteScriptRoundTrip(benchmark::State& state) {
  ControlPage page;
  if (!OpenOrSkip(page, state)) return;
  ComPtr<ICoreWebView2> webView = WebViewOf(page);
  if (!webView) {
    state.SkipWithError("the control has no web view");
    return;
  }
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
  if (!OpenOrSkip(page, state)) return;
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
  if (!OpenOrSkip(page, state)) return;
  for (auto _ : state) {
    if (page.browser->ExecuteJavaScriptSync(u"1+1") != u"2") {
      state.SkipWithError("ExecuteJavaScriptSync failed");
      break;
    }
  }
}

// A message the page posts, from the script that posts it until the host
// hears it. The floor hears it as the binding's event on the pipe; the
// engine and the control as the page's chrome.webview.postMessage. The
// script goes out the same way on each side (one evaluation, its answer
// not awaited), so only the message's way back differs.
constexpr const char* kFloorBinding = "__benchPost";
constexpr const char* kMessage = "{i: 1, text: 'message'}";

void Floor_PageMessage(benchmark::State& state) {
  TempFolder folder;
  std::unique_ptr<bench::RawBrowser> browser;
  std::string session;
  if (std::string error = bench::LaunchWithPage(g_executable, folder.path(), &browser, &session); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!browser->Call("Runtime.addBinding", {{"name", kFloorBinding}}, session)) {
    state.SkipWithError("Runtime.addBinding failed");
    return;
  }
  const nlohmann::json params{{"expression", std::string(kFloorBinding) + "(JSON.stringify(" + kMessage + "))"}};
  for (auto _ : state) {
    browser->Send("Runtime.evaluate", params, session);
    bool received = false;
    while (!received) {
      auto event = browser->NextEvent(kTimeout);
      if (!event) break;
      if (event->value("method", std::string()) != "Runtime.bindingCalled") continue;
      received = nlohmann::json::accept((*event)["params"].value("payload", std::string()));
    }
    if (!received) {
      state.SkipWithError(("the message did not arrive: " + browser->error()).c_str());
      break;
    }
  }
}

const String kPostScript = u"chrome.webview.postMessage(" + runtime::FromUtf8(kMessage) + u")";

// Posts one message per iteration and waits until `received` counts it;
// `wrong` counts messages without their JSON.
void TimePageMessages(benchmark::State& state, ICoreWebView2* webView, const int& received, const int& wrong) {
  for (auto _ : state) {
    const int before = received;
    const HRESULT sent = webView->ExecuteScript(kPostScript.c_str(), nullptr);
    if (FAILED(sent) || !PumpMessagesUntil([&] { return received > before; }, kTimeout) || wrong) {
      state.SkipWithError("the message did not arrive");
      break;
    }
  }
}

void Engine_WebMessageReceived(benchmark::State& state) {
  ControlPage page;
  if (!OpenOrSkip(page, state)) return;
  ComPtr<ICoreWebView2> webView = WebViewOf(page);
  struct Received final : runtime::ComObject<ICoreWebView2WebMessageReceivedEventHandler> {
    int calls = 0;
    int wrong = 0;
    HRESULT Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) override {
      ++calls;
      LPWSTR json = nullptr;
      if (!args || args->get_WebMessageAsJson(&json) != S_OK || !json) ++wrong;
      CoTaskMemFree(json);
      return S_OK;
    }
  };
  ComPtr<Received> received(new Received);
  EventRegistrationToken token;
  if (!webView || webView->add_WebMessageReceived(received.Get(), &token) != S_OK) {
    state.SkipWithError("add_WebMessageReceived failed");
    return;
  }
  TimePageMessages(state, webView.Get(), received->calls, received->wrong);
  webView->remove_WebMessageReceived(token);
}

void Control_OnWebMessageReceived(benchmark::State& state) {
  ControlPage page;
  if (!OpenOrSkip(page, state)) return;
  ComPtr<ICoreWebView2> webView = WebViewOf(page);
  if (!webView) {
    state.SkipWithError("the control has no web view");
    return;
  }
  int received = 0;
  int wrong = 0;
  page.browser->OnWebMessageReceived = [&](TObject*, TVuvWebBrowserWebMessageReceivedParams& Params) {
    ++received;
    if (Params.WebMessageAsJSON.empty()) ++wrong;
  };
  TimePageMessages(state, webView.Get(), received, wrong);
  page.browser->OnWebMessageReceived = nullptr;
}

// One file for both sides of the download comparison, served as fast as the
// connection takes it.
constexpr std::int64_t kDownloadBytes = 200ll << 20;

test_support::DownloadServer& DownloadSite() {
  static test_support::DownloadServer server;
  static const bool served = [] {
    test_support::DownloadServer::File file;
    file.body = test_support::DownloadServer::Pattern(kDownloadBytes, 11);
    file.disposition = "attachment; filename=big.bin";
    file.chunk = 1 << 20;
    server.Serve("/big.bin", std::move(file));
    return true;
  }();
  (void)served;
  return server;
}

std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// The host process's resident memory, in bytes.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void Floor_CurlDownload(benchmark::State& state) {
  TempFolder folder;
  const std::string target = folder / "curl.bin";
  const std::string command = "curl -s -f -o '" + target + "' '" + DownloadSite().Url("/big.bin") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0 || FileSize(target) != kDownloadBytes) {
      state.SkipWithError("curl did not fetch the whole file (is curl installed?)");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kDownloadBytes);
}

void Control_Download(benchmark::State& state) {
  ControlPage page;
  if (!OpenOrSkip(page, state)) return;
  const std::string target = page.folder / "control.bin";
  page.browser->OnDownloadStarted = [&](TObject*, TVuvWebBrowserDownload* ADownload, bool& ASilent, bool&, bool&,
                                        bool&) {
    ADownload->SetResultFilePath(runtime::FromUtf8(target));
    ASilent = true;
  };
  std::int64_t peak = 0;
  page.browser->OnDownloadBytesReceivedChanged = [&](TObject*, TVuvWebBrowserDownload*, std::int64_t, bool&, bool&,
                                                     bool&) { peak = std::max(peak, ResidentBytes()); };
  std::int64_t growth = 0;
  for (auto _ : state) {
    const std::int64_t before = ResidentBytes();
    peak = before;
    page.browser->Navigate(runtime::FromUtf8(DownloadSite().Url("/big.bin")));
    TVuvWebBrowserDownloads* downloads = page.browser->GetDownloads();
    const bool done = PumpMessagesUntil(
        [&] { return downloads->Count() == 1 && downloads->Items(0)->GetState() != dsInProgress; }, 120s);
    if (!done || downloads->Items(0)->GetState() != dsCompleted || FileSize(target) != kDownloadBytes) {
      const std::string why = downloads->Count() == 0
                                  ? std::string("no download started")
                                  : "state " + std::to_string(static_cast<int>(downloads->Items(0)->GetState())) + ", reason " +
                                        std::to_string(static_cast<int>(downloads->Items(0)->GetInterruptReason())) + ", " +
                                        std::to_string(downloads->Items(0)->GetBytesReceived()) + " bytes";
      state.SkipWithError(("the control did not download the whole file: " + why).c_str());
      break;
    }
    state.PauseTiming();
    growth = std::max(growth, peak - before);
    downloads->ClearFinishedDownloads();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kDownloadBytes);
  state.counters["host_growth_MB"] = static_cast<double>(growth) / (1 << 20);
  page.browser->OnDownloadStarted = nullptr;
  page.browser->OnDownloadBytesReceivedChanged = nullptr;
}

BENCHMARK(Floor_EvaluateRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_ExecuteScriptRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ExecuteJavaScriptRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ExecuteJavaScriptSyncRoundTrip)
    ->Repetitions(kRepeats)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_PageMessage)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_WebMessageReceived)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_OnWebMessageReceived)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_CurlDownload)->Iterations(1)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Control_Download)->Iterations(1)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each path against its floor; the control's own paths have a target.
struct Compared {
  const char* operation;
  const char* floor;
  const char* name;
  double target;  // at most this times the floor; 0 for none
};

constexpr Compared kCompared[] = {
    {"script 1+1, engine's ExecuteScript", "Floor_EvaluateRoundTrip", "Engine_ExecuteScriptRoundTrip", 0},
    {"script 1+1, ExecuteJavaScript (queued)", "Floor_EvaluateRoundTrip", "Control_ExecuteJavaScriptRoundTrip", 1.15},
    {"script 1+1, ExecuteJavaScriptSync", "Floor_EvaluateRoundTrip", "Control_ExecuteJavaScriptSyncRoundTrip", 1.15},
    {"web message, engine's WebMessageReceived", "Floor_PageMessage", "Engine_WebMessageReceived", 0},
    {"web message, OnWebMessageReceived", "Floor_PageMessage", "Control_OnWebMessageReceived", 1.25},
    // At least 0.8 of curl's throughput.
    {"200 MB download (floor: curl)", "Floor_CurlDownload", "Control_Download", 1.25},
};

void PrintComparison(const bench::SideBySideReport& report) {
  std::printf("\nmedian of %d runs each; floor: the raw pipe\n", kRepeats);
  std::printf("%-42s %12s %12s %10s  %s\n", "path", "floor", "time", "x floor", "target");
  for (const Compared& c : kCompared) {
    if (!report.Ran(c.floor) && !report.Ran(c.name)) continue;  // filtered out
    const auto floor = report.Median(c.floor);
    const auto time = report.Median(c.name);
    const auto ratio = time && floor ? std::optional<double>(*time / *floor) : std::nullopt;
    std::printf("%-42s %12s %12s %10s  %s\n", c.operation, floor ? bench::FormatTime(*floor).c_str() : "-",
                time ? bench::FormatTime(*time).c_str() : "-", ratio ? bench::FormatRatio(*ratio).c_str() : "-",
                bench::FormatTarget(c.target, ratio).c_str());
  }
  if (const auto growth = report.Counter("Control_Download", "host_growth_MB")) {
    std::printf("host memory taken on while the control downloads 200 MB: %.1f MB\n", *growth);
  }
  // Each floor serves several rows: every skip once.
  std::vector<std::string> noted;
  for (const Compared& c : kCompared) {
    for (const char* name : {c.floor, c.name}) {
      if (!report.Ran(name) || std::find(noted.begin(), noted.end(), name) != noted.end()) continue;
      noted.emplace_back(name);
      if (auto why = report.Skipped(name)) std::printf("    %s skipped: %s\n", name, why->c_str());
    }
  }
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
