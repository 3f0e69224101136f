// virtual_hosts_bench: a 50 MB file fetched by the page from a virtual host
// mapping (the engine's loopback streaming) against the same file from a
// plain HTTP server on loopback, in one run and one page.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bench/engine_setup.h"
#include "bench/side_by_side_report.h"
#include "engine/public/webview2.h"
#include "engine/support/make_handler.h"
#include "runtime/text/ustring.h"
#include "runtime/window/window.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// 50 * 1024 * 1024 = 52,428,800 bytes. Both the file written in Open and the length check in Run
// use this value, so they have to change together.
constexpr std::size_t kFileSize = 50u * 1024 * 1024;
constexpr int kRepeats = 3;
// The .invalid top-level domain is reserved and has no public DNS entries, so it takes the folder
// mapping to answer for this host.
constexpr char kHost[] = "bench.vuv.invalid";

// Filled by FindEngine in main before Setup::Open calls its `create`. Its module is unloaded at
// the end of main, after the last engine object is gone.
bench::EngineSetup g_engine;

// The folder, the loopback server and one page on the engine that reaches
// both; torn down in order.
struct Setup {
  // Declared first and so destroyed last: the folder outlives the server, the thread and the page
  // that read from it.
  TempFolder folder{"vuv-vhosts-bench-"};
  httplib::Server server;
  // Runs the server's accept loop. A std::thread that is still joinable when destroyed ends the
  // process, which is why the destructor joins it.
  std::thread serving;
  int port = 0;
  HWND window = 0;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webView;

  // Builds everything the two benchmarks need, one step after another, and returns an empty string
  // on success or the reason it stopped. A half-built Setup is fine to destroy, since the
  // destructor tests what exists.
  std::string Open() {
    {
      // The enclosing block closes and flushes the stream before the server or the page can read
      // the file.
      std::ofstream big(folder.path() + "/big.bin", std::ios::binary);
      const std::string block(1 << 20, 'v');
      // Writes whole 1 MiB blocks, 50 of them here. The size must stay a multiple of the block:
      // 1.5 MiB would produce a 2 MiB file and Run would refuse its length.
      for (std::size_t written = 0; written < kFileSize; written += block.size()) big << block;
      std::ofstream(folder.path() + "/index.html") << "<title>bench</title>";
    }
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    server.set_mount_point("/", folder.path());
    // Binding is separate from listening so that the chosen port is known here, before the thread
    // starts.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return "the loopback server cannot listen";
    serving = std::thread([this] { server.listen_after_bind(); });

    bool done = false;
    HRESULT result = E_FAIL;
    const std::u16string profile = runtime::FromUtf8(folder.path() + "/profile");
    g_engine.create(nullptr, profile.c_str(), nullptr,
                    MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                        [&](HRESULT hr, ICoreWebView2Environment* made) {
                          result = hr;
                          environment = ComPtr<ICoreWebView2Environment>(made);
                          done = true;
                        })
                        .Get());
    if (!PumpMessagesUntil([&] { return done; }, 60s) || FAILED(result)) return "no environment";
    WindowCreateParams params;
    params.className = u"VuvBench";
    params.bounds = RECT{0, 0, 800, 600};
    window = CreateWindowW(params);
    // `done` is shared by the three waits in turn. Left true from the previous step, it would end
    // the next wait at once.
    done = false;
    environment->CreateCoreWebView2Controller(
        window, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    [&](HRESULT hr, ICoreWebView2Controller* made) {
                      result = hr;
                      controller = ComPtr<ICoreWebView2Controller>(made);
                      done = true;
                    })
                    .Get());
    if (!PumpMessagesUntil([&] { return done; }, 60s) || FAILED(result)) return "no controller";
    controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
    auto view3 = webView.As<ICoreWebView2_3>();
    const std::u16string host = runtime::FromUtf8(kHost);
    const std::u16string path = runtime::FromUtf8(folder.path());
    // Maps the same folder the loopback server mounts, so both benchmarks read the same big.bin.
    if (!view3 || FAILED(view3->SetVirtualHostNameToFolderMapping(host.c_str(), path.c_str(),
                                                                  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW))) {
      return "the mapping failed";
    }
    done = false;
    EventRegistrationToken token{};
    // Registered before Navigate, so that a quick completion cannot be missed.
    webView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                         [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { done = true; })
                                         .Get(),
                                     &token);
    webView->Navigate(runtime::FromUtf8(std::string("https://") + kHost + "/index.html").c_str());
    const bool loaded = PumpMessagesUntil([&] { return done; }, 30s);
    // The handler refers to the local `done`, so it must be gone before this function returns.
    webView->remove_NavigationCompleted(token);
    return loaded ? std::string() : "the page did not load";
  }

  // The fetched length, once the page has the whole body.
  std::optional<std::size_t> Fetch(const std::string& url) {
    const nlohmann::json params{
        {"expression", "fetch(" + nlohmann::json(url).dump() + ").then(r => r.arrayBuffer()).then(b => b.byteLength)"},
        {"awaitPromise", true},
        {"returnByValue", true}};
    auto view2 = webView.As<ICoreWebView2_2>();
    std::optional<std::size_t> length;
    bool done = false;
    view2->CallDevToolsProtocolMethod(
        u"Runtime.evaluate", runtime::FromUtf8(params.dump()).c_str(),
        MakeHandler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>([&](HRESULT hr, LPCWSTR json) {
          done = true;
          if (FAILED(hr) || !json) return;
          // With exceptions off, malformed text gives a discarded value that fails is_object and
          // leaves `length` empty. A good reply holds {"result":{"value":52428800}}; one without a
          // value counts as 0.
          const auto answer = nlohmann::json::parse(runtime::ToUtf8(json), nullptr, false);
          if (answer.is_object() && answer.contains("result")) length = answer["result"].value("value", std::size_t{0});
        }).Get());
    PumpMessagesUntil([&] { return done; }, 120s);
    return length;
  }

  ~Setup() {
    // Releases from the inside out: the view, then the controller after its Close, then the
    // environment, and last the window that hosted them.
    webView.Reset();
    if (controller) controller->Close();
    controller.Reset();
    environment.Reset();
    if (window) DestroyWindow(window);
    // The condition is never met, so the zero timeout is what ends this pump for messages left by
    // the teardown.
    PumpMessagesUntil([] { return false; }, 0ms);
    // Stopping makes listen_after_bind return, without which the join would wait forever. The
    // thread is not joinable when binding failed.
    server.stop();
    if (serving.joinable()) serving.join();
  }
};

// Null when Open failed; Run then skips both benchmarks.
std::unique_ptr<Setup> g_setup;

void Run(benchmark::State& state, const std::string& url) {
  if (!g_setup) {
    state.SkipWithError("no page");
    return;
  }
  for (auto _ : state) {
    // An empty result, from a timeout or a bad reply, also compares unequal to the size, so one
    // test covers failed and short fetches.
    if (g_setup->Fetch(url) != kFileSize) {
      state.SkipWithError(("fetching " + url + " failed").c_str());
      break;
    }
  }
  // The library divides this total by the elapsed time: 3 iterations give 157,286,400 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void Floor_LoopbackServer50MB(benchmark::State& state) {
  // Port 0 is a placeholder for a missing setup; Run returns before it would use the address.
  Run(state, "http://127.0.0.1:" + std::to_string(g_setup ? g_setup->port : 0) + "/big.bin");
}
void Engine_VirtualHost50MB(benchmark::State& state) { Run(state, std::string("https://") + kHost + "/big.bin"); }

// Real time is needed because the server works on another thread while this one waits, which CPU
// time would miss. main looks the medians up by these function names.
BENCHMARK(Floor_LoopbackServer50MB)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Engine_VirtualHost50MB)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed socket or pipe then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  setenv("VUV_HEADLESS", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench::FindEngine("virtual_hosts_bench", &g_engine)) return 1;
  g_setup = std::make_unique<Setup>();
  // A failed setup does not end the run: the benchmarks report "no page" and the table shows "-"
  // for both medians.
  if (std::string error = g_setup->Open(); !error.empty()) {
    std::fprintf(stderr, "virtual_hosts_bench: %s\n", error.c_str());
    g_setup.reset();
  }
  bench::SideBySideReport report;
  benchmark::RunSpecifiedBenchmarks(&report);
  const auto floor = report.Median("Floor_LoopbackServer50MB");
  const auto ours = report.Median("Engine_VirtualHost50MB");
  std::printf("\nmedian of %d runs each; floor: the same file from a loopback HTTP server\n", kRepeats);
  std::printf("%-34s %12s %12s %10s\n", "path", "floor", "time", "x floor");
  // The temporary strings behind c_str() live until the printf call ends. Medians of 40 ms and 50
  // ms would give a ratio of 1.25.
  std::printf("%-34s %12s %12s %10s\n", "50 MB fetch, virtual host", floor ? bench::FormatTime(*floor).c_str() : "-",
              ours ? bench::FormatTime(*ours).c_str() : "-",
              floor && ours ? bench::FormatRatio(*ours / *floor).c_str() : "-");
  // The page's objects run code from the engine module, so they must be released before
  // FreeLibrary unloads it.
  g_setup.reset();
  benchmark::Shutdown();
  FreeLibrary(g_engine.module);
  return 0;
}
