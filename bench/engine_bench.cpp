// What the engine adds on top of the browser: each operation measured twice
// in one run, once by the least client that can do it (RawBrowser, the
// floor) and once through the engine's loader library as a host calls it,
// and the two compared at the end: times, and the memory the browser keeps
// per script.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/engine_setup.h"
#include "bench/process_memory.h"
#include "bench/raw_browser.h"
#include "bench/side_by_side_report.h"
#include "engine/devtools/browser_locator.h"
#include "engine/devtools/browser_process.h"
#include "engine/devtools/devtools_connection.h"
#include "engine/loader/base64.h"
#include "engine/public/webview2.h"
#include "runtime/com/memory_stream.h"
#include "runtime/com/task_memory.h"
#include "runtime/com/unknown.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"
#include "runtime/window/window.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStarts = 5;     // each start launches a browser: a few suffice
// Also the batch size of the memory runs. The table's label "32 evaluations in flight" spells the
// number out, so the two must change together.
constexpr int kInFlight = 32;  // evaluations sent before waiting for any
// The short operations are repeated, each time on a fresh browser, and
// compared by their medians: the machine may be busy with other work.
constexpr int kRepeats = 3;
// A limit for each wait, not for a whole benchmark: opening a web view waits twice, once for the
// environment and once for the controller, so it may take up to two of these before it fails.
constexpr auto kTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(bench::kBrowserTimeout);

// Set once in main before the benchmarks run and only read from then on. g_create points into the
// loader library, so that library must stay loaded until the last benchmark is done.
std::string g_executable;
CreateCoreWebView2EnvironmentWithOptionsFunc g_create = nullptr;


// SetIterationTime takes seconds as a double, whatever unit the benchmark is registered to print
// in.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A small page whose text changes, so no navigation is a repeat of the last.
std::string Html(int n) { return "<!doctype html><title>b</title><p>page " + std::to_string(n) + "</p>"; }

// ---- The floor -------------------------------------------------------------

struct FloorPage {
  // Members are destroyed last to first, so the browser goes before the folder that holds its
  // profile. Keep `folder` declared first.
  TempFolder folder;
  std::unique_ptr<bench::RawBrowser> browser;
  // Given with each command meant for the page; commands sent without it go to the browser itself,
  // as Target.setDiscoverTargets does.
  std::string session;

  // Empty on success, else why not.
  std::string Open() {
    // Launch and page set-up are one step here, so Floor_StartToReadyPage times both with a single
    // call.
    return bench::LaunchWithPage(g_executable, folder.path(), &browser, &session);
  }
};

// Timed by hand: the profile folder is made before the clock starts, and the browser is ended
// after the time is stored, when the locals of the iteration go. Neither counts as start-up.
void Floor_StartToVersion(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    const auto start = Clock::now();
    std::string error;
    auto browser = bench::RawBrowser::Launch(g_executable, folder.path(), &error);
    // A browser that did not launch leaves its reason in `error`; one that launched but gave no
    // answer keeps it in its own error(). The message below picks between them by whether
    // `browser` is set.
    if (!browser || !browser->Call("Browser.getVersion")) {
      state.SkipWithError(("no version: " + (browser ? browser->error() : error)).c_str());
      break;
    }
    // Taken here, while the browser still runs, so that ending it stays out of the measured time.
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
}

// The counterpart of Ours_StartToController: the clock covers the launch and the page, while
// making the folder and closing the browser fall outside it.
void Floor_StartToReadyPage(benchmark::State& state) {
  for (auto _ : state) {
    FloorPage page;
    const auto start = Clock::now();
    if (std::string error = page.Open(); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
}

// "1+1" evaluated once per iteration by the raw client on `page`.
void TimeRawEvaluations(benchmark::State& state, FloorPage& page) {
  // With returnByValue the answer holds the value itself instead of a handle to an object in the
  // page, so nothing has to be fetched or released afterwards.
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  for (auto _ : state) {
    auto answer = page.browser->Call("Runtime.evaluate", params, page.session);
    // The command's result holds the evaluated object under its own "result", for 1+1 a number
    // with value 2. The default of 0 makes an answer without a value, such as that of a script
    // that threw, fail the check too.
    if (!answer || (*answer)["result"].value("value", 0) != 2) {
      state.SkipWithError(("evaluation failed: " + page.browser->error()).c_str());
      break;
    }
  }
}

void Floor_EvaluateRoundTrip(benchmark::State& state) {
  FloorPage page;
  // No return is needed after the skip: once a state carries an error, its range-for loop runs no
  // iterations, so the loop body never touches a page that failed to open. Code between here and
  // the loop still runs and has to guard itself.
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  TimeRawEvaluations(state, page);
}

// One iteration is a whole batch: all the evaluations are sent first and only then awaited, so the
// time shows how well the pipe and the browser overlap them, not 32 single round trips.
void Floor_EvaluateInFlight(benchmark::State& state) {
  FloorPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  // Made once outside the loop and overwritten by each batch, so that allocating it is not timed.
  std::vector<std::int64_t> ids(kInFlight);
  for (auto _ : state) {
    for (auto& id : ids) id = page.browser->Send("Runtime.evaluate", params, page.session);
    if (!page.browser->AwaitAll(ids)) {
      state.SkipWithError(("evaluation failed: " + page.browser->error()).c_str());
      break;
    }
  }
  // Counts evaluations rather than batches: 100 iterations report 3200 items. The time per
  // iteration, which the comparison uses, is still that of a whole batch.
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

void Floor_NavigateDataUrl(benchmark::State& state) {
  FloorPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  int n = 0;
  for (auto _ : state) {
    // Set before the navigation is sent: the load event may arrive before this thread gets to
    // AwaitEvent, and would be missed if the watch began only then.
    page.browser->Watch("Page.loadEventFired", page.session);
    // The answer to Page.navigate only says that the navigation began; the load event ends the
    // iteration. The number goes up first, so the first page reads "page 1" and each URL differs
    // from the one before.
    if (!page.browser->Call("Page.navigate", {{"url", "data:text/html;charset=utf-8," + Html(++n)}}, page.session) ||
        !page.browser->AwaitEvent()) {
      state.SkipWithError(("navigation failed: " + page.browser->error()).c_str());
      break;
    }
  }
}

// Page messages: the page posts kMessages values at once, each received by
// the client. The floor hears each as the binding's event on the pipe.
constexpr int kMessages = 32;
// Used twice, to add the binding and to call it in the page's script; the two must agree or no
// message arrives.
constexpr const char* kFloorBinding = "__benchPost";

// The binding is added once, before timing. Each iteration then runs one script that posts the
// whole batch, and ends when the last of its messages has been read.
void Floor_PageMessages(benchmark::State& state) {
  FloorPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  // This runs even when Open failed, hence the test of `browser` before it is used.
  if (page.browser && !page.browser->Call("Runtime.addBinding", {{"name", kFloorBinding}}, page.session)) {
    state.SkipWithError("Runtime.addBinding failed");
  }
  // A binding takes a single string, so the page serialises each message itself; the first one is
  // {"i":0,"text":"message"}. The engine's side posts the same objects.
  const nlohmann::json params{{"expression", "for (let i = 0; i < " + std::to_string(kMessages) + "; ++i) " +
                                                 kFloorBinding + "(JSON.stringify({i, text: 'message'}))"}};
  for (auto _ : state) {
    // The id is dropped because the evaluation's own answer is not awaited: the messages it causes
    // are what the loop below counts.
    page.browser->Send("Runtime.evaluate", params, page.session);
    int received = 0;
    while (received < kMessages) {
      // The limit applies to each event, so a batch that keeps trickling in may take longer than
      // kTimeout in all. No event within it ends the loop with `received` short of the batch,
      // which is then reported.
      auto event = page.browser->NextEvent(kTimeout);
      if (!event) break;
      // Other events of the page come through the same queue and are passed over without being
      // counted.
      if (event->value("method", std::string()) != "Runtime.bindingCalled") continue;
      // The last argument turns exceptions off, so a payload that is not JSON comes back as a
      // discarded value. A missing payload is an empty string, which does not parse either;
      // neither is counted as received.
      const auto message = nlohmann::json::parse((*event)["params"].value("payload", std::string()), nullptr, false);
      if (!message.is_discarded()) ++received;
    }
    if (received < kMessages) {
      state.SkipWithError(("messages missing: " + page.browser->error()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// ---- Memory kept per script -----------------------------------------------------
// What the browser's processes hold after many scripts, per script, against
// the same number of evaluations sent straight over the pipe. Garbage is
// collected on the page before each reading, so only what stays reachable
// (or the browser keeps outside the page's heap) counts.

constexpr int kMemoryScripts = 100000;
constexpr int kMemoryWarmUp = 2000;  // before the first reading: caches and pools filled once

// One side of the measurement: `evaluate` runs that many scripts ("1+1"),
// `collect` collects the page's garbage, `heap` reads the page's script heap
// in use (bytes); each false or empty on failure.
struct MemorySide {
  // The benchmarks fill these with lambdas that capture their locals by reference, so a MemorySide
  // must not outlive the function that built it.
  std::function<bool(int)> evaluate;
  std::function<bool()> collect;
  std::function<std::optional<double>()> heap;
};

// Works the same for both sides: warm up, collect, read; run the scripts, read; collect, read
// again. Each counter is the growth since the first reading divided by the number of scripts. The
// counters are assigned, not summed, which suits the single iteration both memory benchmarks are
// registered with.
void MeasureGrowth(benchmark::State& state, const MemorySide& side) {
  for (auto _ : state) {
    // Collecting here as well puts the first reading in the same state as the last one. Without
    // it, garbage of the warm-up would be in the starting figure and hide part of the growth.
    if (!side.evaluate(kMemoryWarmUp) || !side.collect()) {
      state.SkipWithError("warming up failed");
      break;
    }
    // PSS counts a page shared by several processes in equal parts, so adding up the browser's
    // processes does not count shared memory more than once.
    const auto pssBefore = bench::DescendantsPss();
    const auto heapBefore = side.heap();
    if (!pssBefore || !heapBefore) {
      state.SkipWithError("cannot read the browser's memory");
      break;
    }
    if (!side.evaluate(kMemoryScripts)) {
      state.SkipWithError("evaluation failed");
      break;
    }
    // Has to be read before the collection below: the gap between this and pssAfter is what
    // collecting gave back.
    const auto pssUncollected = bench::DescendantsPss();
    if (!side.collect()) {
      state.SkipWithError("collecting garbage failed");
      break;
    }
    const auto pssAfter = bench::DescendantsPss();
    const auto heapAfter = side.heap();
    if (!pssUncollected || !pssAfter || !heapAfter) {
      state.SkipWithError("cannot read the browser's memory");
      break;
    }
    // Spreads a growth over all the scripts: 3,200,000 bytes more after 100,000 scripts make 32
    // bytes per script. The warm-up's scripts are in neither the growth nor the divisor.
    const auto perScript = [](double bytes) { return bytes / kMemoryScripts; };
    // The three names ending in per_script are looked up as text through kMemoryReadings; a name
    // changed in only one of the two places leaves its row without values.
    state.counters["pss_B_per_script"] = perScript(static_cast<double>(*pssAfter - *pssBefore));
    state.counters["pss_uncollected_B_per_script"] = perScript(static_cast<double>(*pssUncollected - *pssBefore));
    state.counters["heap_B_per_script"] = perScript(*heapAfter - *heapBefore);
    // The starting size, for judging the growth against it. It appears among the benchmark's
    // counters but not in the comparison table.
    state.counters["pss_before_MB"] = static_cast<double>(*pssBefore) / (1 << 20);
  }
}

void Floor_EvaluateMemory(benchmark::State& state) {
  FloorPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  MemorySide side;
  // Sends in batches of at most kInFlight and waits for each batch, so the number of unanswered
  // commands stays bounded. The 100,000 scripts make 3125 full batches; the warm-up's 2000 make 62
  // full ones and a last one of 16.
  side.evaluate = [&](int count) {
    for (int sent = 0; sent < count;) {
      std::vector<std::int64_t> ids(std::min(kInFlight, count - sent));
      for (auto& id : ids) id = page.browser->Send("Runtime.evaluate", params, page.session);
      sent += static_cast<int>(ids.size());
      if (!page.browser->AwaitAll(ids)) return false;
    }
    return true;
  };
  // Only whether the command was answered matters. The measurement reads memory after this
  // returns, so it has to wait for the answer and not merely send the command.
  side.collect = [&] { return page.browser->Call("HeapProfiler.collectGarbage", {}, page.session).has_value(); };
  side.heap = [&]() -> std::optional<double> {
    auto usage = page.browser->Call("Runtime.getHeapUsage", {}, page.session);
    if (!usage) return std::nullopt;
    return usage->value("usedSize", 0.0);
  };
  MeasureGrowth(state, side);
}

// ---- Ours: the loader library as a host uses it ------------------------------

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout);

// ---- Between the two: the floor with the page set up as the engine sets it --
// Not a target, a diagnosis: what of the engine's round trip is the browser's
// own work for what the engine turns on for a page (targets discovered,
// network and lifecycle events, the inspector, focus emulation, a binding)
// rather than the engine's threads.

void Floor_EvaluateRoundTripEngineSetUp(benchmark::State& state) {
  // Runs the same timed loop as Floor_EvaluateRoundTrip on a page prepared differently, so the
  // difference between the two results is the cost of what is turned on here.
  FloorPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::pair<std::string, nlohmann::json> setUp[] = {
      {"Network.enable", nlohmann::json::object()},
      {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
      {"Inspector.enable", nlohmann::json::object()},
      {"Emulation.setFocusEmulationEnabled", {{"enabled", true}}},
      {"Runtime.addBinding", {{"name", "__benchSetUpBinding"}}},
  };
  // Sent without a session because finding targets is a matter of the whole browser; the commands
  // in the table go to the page's session.
  bool ready = page.browser->Call("Target.setDiscoverTargets", {{"discover", true}}).has_value();
  // Once one command fails, the short circuit keeps the rest from being sent, so the error
  // reported below belongs to the one that failed.
  for (const auto& [method, params] : setUp) ready = ready && page.browser->Call(method, params, page.session);
  if (!ready) {
    state.SkipWithError(("setting the page up failed: " + page.browser->error()).c_str());
    return;
  }
  TimeRawEvaluations(state, page);
}

// ---- Between the two: the engine's DevTools connection alone ------------------
// Not a target, a diagnosis: where the engine's time goes, in the pipe layer
// (threads, queue hops) or above it.

struct ConnectionPage {
  // The same page as FloorPage, but reached through the engine's own process and connection
  // classes, whose callbacks come in on this thread's message queue.
  TempFolder folder;
  std::unique_ptr<engine::devtools::BrowserProcess> process;
  std::unique_ptr<engine::devtools::DevToolsConnection> connection;
  std::string session;

  // The answer to one command, with this thread's queue pumped meanwhile.
  std::optional<nlohmann::json> Call(const std::string& method, nlohmann::json params, const std::string& on) {
    // Shared with the callback, since an answer may still arrive after the wait has timed out and
    // this function has returned. It then writes into memory the callback keeps alive, not into a
    // dead stack frame.
    auto answer = std::make_shared<std::optional<engine::devtools::CommandResponse>>();
    connection->SendCommand(method, std::move(params), on,
                            [answer](const engine::devtools::CommandResponse& r) { *answer = r; });
    // The callback runs only while this thread's queue is pumped, so a plain blocking wait would
    // never see the answer. A time out and an error answer both give nothing.
    if (!PumpUntil([&] { return answer->has_value(); }, kTimeout) || !(*answer)->ok()) return std::nullopt;
    return (*answer)->result;
  }

  std::string Open() {
    engine::devtools::LaunchOptions options;
    options.executable = g_executable;
    options.userDataFolder = folder.path();
    std::string error;
    process = engine::devtools::BrowserProcess::Launch(options, &error);
    if (!process) return "cannot start the browser: " + error;
    // The connection hands its callbacks to this function, which posts them to the thread that
    // called Open. Call must therefore be used on that same thread, as only its queue is pumped.
    auto dispatcher = [thread = GetCurrentThreadId()](std::function<void()> task) {
      runtime::PostTask(thread, std::move(task));
    };
    // The pipe ends and the exit descriptor are taken out of `process` and handed to the
    // connection. `process` itself is kept, because the browser has to outlast the connection.
    connection = std::make_unique<engine::devtools::DevToolsConnection>(
        process->TakeReadFd(), process->TakeWriteFd(), dispatcher, process->TakeExitFd());
    connection->Start();
    // Three steps, each feeding the next: the new target's id is needed to attach to it, and
    // attaching gives the session id that the page's commands carry. The empty last argument
    // addresses the browser, as there is no session yet.
    auto target = Call("Target.createTarget", {{"url", "about:blank"}}, {});
    if (!target) return "Target.createTarget failed";
    // With "flatten" the session shares this connection and its commands just carry the session
    // id; otherwise each would have to be wrapped in a message to the target.
    auto attached = Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {});
    if (!attached) return "Target.attachToTarget failed";
    session = (*attached)["sessionId"].get<std::string>();
    if (!Call("Page.enable", nlohmann::json::object(), session) ||
        !Call("Runtime.enable", nlohmann::json::object(), session)) {
      return "enabling the page failed";
    }
    return {};
  }

  // The connection goes first, while the process at the other end of its pipes is still there. The
  // last line has a condition that never holds and no time to wait, so that callbacks already
  // posted to this thread can be handled before the next benchmark.
  ~ConnectionPage() {
    connection.reset();
    process.reset();
    PumpUntil([] { return false; }, 0ms);
  }
};

// The same evaluation and check as the floor's. What it takes beyond Floor_EvaluateRoundTrip is
// the connection's share; what Ours_ExecuteScriptRoundTrip takes beyond this lies above the
// connection.
void Conn_EvaluateRoundTrip(benchmark::State& state) {
  ConnectionPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  for (auto _ : state) {
    auto answer = page.Call("Runtime.evaluate", params, page.session);
    if (!answer || (*answer)["result"].value("value", 0) != 2) {
      state.SkipWithError("evaluation failed");
      break;
    }
  }
}

void Conn_EvaluateInFlight(benchmark::State& state) {
  ConnectionPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  const nlohmann::json params{{"expression", "1+1"}, {"returnByValue", true}};
  // Shared with the callbacks, so answers that come after a time out still have a counter to
  // raise. A plain int will do because the dispatcher runs the callbacks on this thread.
  auto answered = std::make_shared<int>(0);
  for (auto _ : state) {
    // The counter runs on over all iterations, so each batch waits for a total: 32 in the first,
    // 64 in the second.
    const int target = *answered + kInFlight;
    for (int i = 0; i < kInFlight; ++i) {
      page.connection->SendCommand("Runtime.evaluate", params, page.session,
                                   [answered](const engine::devtools::CommandResponse&) { ++*answered; });
    }
    if (!PumpUntil([&] { return *answered >= target; }, kTimeout)) {
      state.SkipWithError("evaluation failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

// ---- Ours, continued ----------------------------------------------------------

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The default time limit stands only on the declaration further up, which is needed there
  // because ConnectionPage waits with this function before its body appears.
  return PumpMessagesUntil(done, timeout);
}

std::string Hex(HRESULT result) {
  // Room enough: "0x", eight digits and the terminator take 11 of the 16 characters.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// A completion handler that only records. StartEnvironment waits by pumping messages until
// `called` is set, then reads the rest; the environment stays alive for as long as this handler
// holds it.
class EnvironmentDone final : public runtime::ComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  bool called = false;
  // A failure until Invoke replaces it, so a handler that was never called cannot pass for a
  // success.
  HRESULT result = E_UNEXPECTED;
  // Stamped first thing in Invoke, so the start-up time ends at the completion and leaves out the
  // time the pump takes to notice it.
  Clock::time_point at;
  ComPtr<ICoreWebView2Environment> environment;

  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Environment* created) override {
    at = Clock::now();
    called = true;
    result = errorCode;
    environment = created;
    return S_OK;
  }
};

// Works as EnvironmentDone does, for the second step of the start. OurPage closes the controller
// through the pointer kept here.
class ControllerDone final : public runtime::ComObject<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
 public:
  bool called = false;
  HRESULT result = E_UNEXPECTED;
  Clock::time_point at;
  ComPtr<ICoreWebView2Controller> controller;

  HRESULT Invoke(HRESULT errorCode, ICoreWebView2Controller* created) override {
    at = Clock::now();
    called = true;
    result = errorCode;
    controller = created;
    return S_OK;
  }
};

// One handler serves all the scripts of a benchmark. Both counters only rise: waiting compares
// `calls` with an earlier value, and a single wrong answer fails every check after it.
class ScriptDone final : public runtime::ComObject<ICoreWebView2ExecuteScriptCompletedHandler> {
 public:
  int calls = 0;
  int wrong = 0;  // answers that were not a success with "2"

  HRESULT Invoke(HRESULT errorCode, LPCWSTR json) override {
    ++calls;
    // Script results arrive as JSON text, so the number 2 is the one-character string "2". The
    // null test comes before the string is built from the pointer.
    if (errorCode != S_OK || !json || String(json) != u"2") ++wrong;
    return S_OK;
  }
};

// Its counters add up over all navigations, as ScriptDone's do for scripts, so one failed
// navigation ends the benchmark that uses it.
class NavigationDone final : public runtime::ComObject<ICoreWebView2NavigationCompletedEventHandler> {
 public:
  int calls = 0;
  int failed = 0;

  HRESULT Invoke(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) override {
    ++calls;
    BOOL success = FALSE;
    // Missing arguments, a getter that fails and a navigation reported as unsuccessful all count
    // as failed.
    if (!args || args->get_IsSuccess(&success) != S_OK || !success) ++failed;
    return S_OK;
  }
};

// Starts an environment on `profile`; empty on success, else why not.
std::string StartEnvironment(const std::string& profile, ComPtr<EnvironmentDone>* done) {
  *done = ComPtr<EnvironmentDone>(new EnvironmentDone);
  // Held in a variable of its own so that the pointer given to the loader stays valid throughout
  // the call.
  const String folder = runtime::FromUtf8(profile);
  // Passes neither a browser folder nor options, just the profile and the handler. The returned
  // code only tells whether the start was accepted; how it went comes later through the handler,
  // hence the separate checks below.
  const HRESULT started = g_create(nullptr, folder.c_str(), nullptr, done->Get());
  if (FAILED(started)) return "CreateCoreWebView2EnvironmentWithOptions returned " + Hex(started);
  if (!PumpUntil([&] { return (*done)->called; }, kTimeout)) return "no environment within the time limit";
  if (FAILED((*done)->result)) return "environment creation failed with " + Hex((*done)->result);
  return {};
}

// A controller on `environment` in `window`; empty on success, else why not.
std::string StartController(ICoreWebView2Environment* environment, HWND window, ComPtr<ControllerDone>* done) {
  *done = ComPtr<ControllerDone>(new ControllerDone);
  const HRESULT started = environment->CreateCoreWebView2Controller(window, done->Get());
  // Has to come before the general test: E_NOTIMPL is a failure code too, and FAILED would catch
  // it first and lose the clearer message.
  if (started == E_NOTIMPL) return "controller creation failed: the engine has no web view yet (E_NOTIMPL)";
  if (FAILED(started)) return "controller creation failed: CreateCoreWebView2Controller returned " + Hex(started);
  if (!PumpUntil([&] { return (*done)->called; }, kTimeout)) return "controller creation failed: no completion in time";
  // A completion with a success code but without a controller is refused as well, since callers
  // use the pointer without testing it again.
  if (FAILED((*done)->result) || !(*done)->controller) {
    return "controller creation failed: completed with " + Hex((*done)->result);
  }
  return {};
}

// Visible and 800 by 600, the size at which the printing and capture benchmarks lay out their
// page.
HWND MakeWindow() {
  WindowCreateParams params;
  params.className = u"VuvBench";
  params.bounds = RECT{0, 0, 800, 600};
  params.visible = true;
  return CreateWindowW(params);
}

// A ready web view, ended in order on destruction.
struct OurPage {
  TempFolder folder;
  HWND window = 0;
  ComPtr<EnvironmentDone> environment;
  ComPtr<ControllerDone> controller;
  ComPtr<ICoreWebView2> webView;

  std::string Open() {
    // Each step needs the one before: the controller is created by the environment and placed in
    // the window. A failure returns at once with the later members still empty, which the
    // destructor allows for.
    if (std::string error = StartEnvironment(folder.path(), &environment); !error.empty()) return error;
    window = MakeWindow();
    if (!window) return "cannot create the host window";
    if (std::string error = StartController(environment->environment.Get(), window, &controller); !error.empty()) {
      return error;
    }
    ICoreWebView2* view = nullptr;
    if (controller->controller->get_CoreWebView2(&view) != S_OK || !view) return "the controller has no web view";
    // The getter has already counted a reference for the caller, so Attach takes it over instead
    // of adding a second one that nobody would release.
    webView.Attach(view);
    return {};
  }

  // Undoes Open in reverse, testing what may be missing because Open can stop at any step. The
  // controller is closed while its window still exists; the pump at the end is for messages the
  // shutdown left in this thread's queue.
  ~OurPage() {
    webView = nullptr;
    if (controller && controller->controller) controller->controller->Close();
    controller = nullptr;
    environment = nullptr;
    if (window) DestroyWindow(window);
    PumpUntil([] { return false; }, 0ms);
  }
};

// The counterpart of Floor_StartToVersion: it runs from the call into the loader to the moment the
// completion handler is entered.
void Ours_EnvironmentStart(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    ComPtr<EnvironmentDone> done;
    const auto start = Clock::now();
    if (std::string error = StartEnvironment(folder.path(), &done); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(Seconds(done->at - start));
    done = nullptr;  // the last reference ends the browser
    // Takes in what ending the browser posted to this thread, so that it is not handled inside the
    // next iteration's measured start.
    PumpUntil([] { return false; }, 0ms);
  }
}

// The time includes making the host window as well as the environment and the controller, since
// Open does all three. It ends when the controller's handler is called, so fetching the web view
// afterwards is not counted.
void Ours_StartToController(benchmark::State& state) {
  for (auto _ : state) {
    OurPage page;
    const auto start = Clock::now();
    if (std::string error = page.Open(); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(Seconds(page.controller->at - start));
  }
}

void Ours_ExecuteScriptRoundTrip(benchmark::State& state) {
  OurPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  ComPtr<ScriptDone> done(new ScriptDone);
  for (auto _ : state) {
    // The handler's count goes on rising through the run, so the wait is for one call more than
    // there were before this script was sent.
    const int before = done->calls;
    const HRESULT sent = page.webView->ExecuteScript(u"1+1", done.Get());
    // When the script was accepted but its answer was late or wrong, the message shows 0x00000000,
    // the code of the accepted call. Any other code means that ExecuteScript itself refused.
    if (FAILED(sent) || !PumpUntil([&] { return done->calls > before; }) || done->wrong) {
      state.SkipWithError(("ExecuteScript failed: " + Hex(sent)).c_str());
      break;
    }
  }
}

void Ours_ExecuteScriptInFlight(benchmark::State& state) {
  OurPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  ComPtr<ScriptDone> done(new ScriptDone);
  for (auto _ : state) {
    // Computed before anything is sent, from the total so far: the first batch waits for 32 calls,
    // the second for 64.
    const int target = done->calls + kInFlight;
    HRESULT sent = S_OK;
    // Stops at the first refused script and keeps that code in `sent`, so the check below fails at
    // once instead of waiting for answers that cannot all come.
    for (int i = 0; i < kInFlight && SUCCEEDED(sent); ++i) sent = page.webView->ExecuteScript(u"1+1", done.Get());
    if (FAILED(sent) || !PumpUntil([&] { return done->calls >= target; }) || done->wrong) {
      state.SkipWithError(("ExecuteScript failed: " + Hex(sent)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}

void Ours_NavigateToString(benchmark::State& state) {
  OurPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  ComPtr<NavigationDone> done(new NavigationDone);
  EventRegistrationToken token;
  // Registered once for the whole run and outside the timing. The test of `webView` is needed
  // because this line is reached even when Open failed.
  if (page.webView && page.webView->add_NavigationCompleted(done.Get(), &token) != S_OK) {
    state.SkipWithError("add_NavigationCompleted failed");
  }
  int n = 0;
  for (auto _ : state) {
    const int before = done->calls;
    // The page's number changes with each iteration, as on the floor. The iteration ends with the
    // completed event, not when this call returns.
    const HRESULT sent = page.webView->NavigateToString(runtime::FromUtf8(Html(++n)).c_str());
    if (FAILED(sent) || !PumpUntil([&] { return done->calls > before; }) || done->failed) {
      state.SkipWithError(("NavigateToString failed: " + Hex(sent)).c_str());
      break;
    }
  }
  if (page.webView) page.webView->remove_NavigationCompleted(token);
}

// Copies the answer to UTF-8 within the call, because the text belongs to the caller and need not
// last beyond it. A missing answer becomes an empty string, which CallThroughEngine then refuses
// as not being JSON.
class ProtocolDone final : public runtime::ComObject<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> {
 public:
  bool called = false;
  HRESULT result = E_UNEXPECTED;
  std::string json;

  HRESULT Invoke(HRESULT errorCode, LPCWSTR answer) override {
    called = true;
    result = errorCode;
    json = answer ? runtime::ToUtf8(answer) : std::string();
    return S_OK;
  }
};

class MessageReceived final : public runtime::ComObject<ICoreWebView2WebMessageReceivedEventHandler> {
 public:
  int calls = 0;
  int wrong = 0;  // messages without their JSON

  HRESULT Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) override {
    ++calls;
    LPWSTR json = nullptr;
    if (!args || args->get_WebMessageAsJson(&json) != S_OK || !json) ++wrong;
    // The string from get_WebMessageAsJson belongs to the caller and has to be freed here, or each
    // message would leak one. It starts as null, for which freeing does nothing, so the failure
    // paths can share this line.
    CoTaskMemFree(json);
    return S_OK;
  }
};

void Ours_WebMessages(benchmark::State& state) {
  OurPage page;
  if (std::string error = page.Open(); !error.empty()) state.SkipWithError(error.c_str());
  ComPtr<MessageReceived> received(new MessageReceived);
  EventRegistrationToken token;
  if (page.webView && page.webView->add_WebMessageReceived(received.Get(), &token) != S_OK) {
    state.SkipWithError("add_WebMessageReceived failed");
  }
  // Posts the same objects as the floor's script. Here postMessage takes the object as it is and
  // the host gets it as JSON, so the page does not serialise it itself.
  const String script = runtime::FromUtf8("for (let i = 0; i < " + std::to_string(kMessages) +
                                          "; ++i) chrome.webview.postMessage({i, text: 'message'})");
  for (auto _ : state) {
    const int target = received->calls + kMessages;
    // No handler is given, since the script's own completion does not matter: the iteration ends
    // when all its messages have reached `received`.
    const HRESULT sent = page.webView->ExecuteScript(script.c_str(), nullptr);
    if (FAILED(sent) || !PumpUntil([&] { return received->calls >= target; }) || received->wrong) {
      state.SkipWithError(("messages missing: " + Hex(sent)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  if (page.webView) page.webView->remove_WebMessageReceived(token);
}

// A protocol method called through the engine, as a host calls one: its
// result, or nothing on failure or time out.
std::optional<nlohmann::json> CallThroughEngine(const ComPtr<ICoreWebView2>& view, const char16_t* method) {
  // Gives null when the web view does not offer this interface; the next line tests for that
  // before making the call.
  const ComPtr<ICoreWebView2_2> caller = view.As<ICoreWebView2_2>();
  ComPtr<ProtocolDone> done(new ProtocolDone);
  if (!caller || FAILED(caller->CallDevToolsProtocolMethod(method, u"{}", done.Get()))) return std::nullopt;
  if (!PumpUntil([&] { return done->called; }) || FAILED(done->result)) return std::nullopt;
  // Parsed without exceptions: text that is not JSON comes back discarded and is turned into
  // nothing, like any other failure here.
  auto result = nlohmann::json::parse(done->json, nullptr, false);
  if (result.is_discarded()) return std::nullopt;
  return result;
}

// Feeds MeasureGrowth the same script in the same batches as Floor_EvaluateMemory, so the
// difference between the two results is what the engine's way of running scripts leaves behind.
void Ours_ExecuteScriptMemory(benchmark::State& state) {
  OurPage page;
  if (std::string error = page.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  ComPtr<ScriptDone> done(new ScriptDone);
  MemorySide side;
  side.evaluate = [&](int count) {
    for (int sent = 0; sent < count;) {
      const int batch = std::min(kInFlight, count - sent);
      // Taken before the batch is sent. The next batch starts only when all answers to this one
      // are in, so no more than kInFlight scripts are ever open.
      const int target = done->calls + batch;
      for (int i = 0; i < batch; ++i) {
        if (FAILED(page.webView->ExecuteScript(u"1+1", done.Get()))) return false;
      }
      sent += batch;
      if (!PumpUntil([&] { return done->calls >= target; }) || done->wrong) return false;
    }
    return true;
  };
  // Collecting garbage and reading the heap go through the web view as well, as the engine owns
  // the only connection to this browser that the benchmark can reach.
  side.collect = [&] { return CallThroughEngine(page.webView, u"HeapProfiler.collectGarbage").has_value(); };
  side.heap = [&]() -> std::optional<double> {
    auto usage = CallThroughEngine(page.webView, u"Runtime.getHeapUsage");
    if (!usage) return std::nullopt;
    return usage->value("usedSize", 0.0);
  };
  MeasureGrowth(state, side);
}

// ---- Printing and pictures of one page ------------------------------------------
// The same page laid out as PDF and drawn as PNG: the floor reads the PDF
// inline and writes it to a new file, the engine streams it (Page.printToPDF
// then IO.read) into a new file or a stream; both capture at 800x600.

constexpr int kPrintParagraphs = 200;

// Built the same way on each call, so the floor and the engine lay out identical content: 200
// short paragraphs, numbered from 0 to 199, on a coloured background.
std::string PrintedHtml() {
  std::string html = "<!doctype html><title>printed</title><body style=\"background:#1f8fcf\">";
  for (int i = 0; i < kPrintParagraphs; ++i) html += "<p>Paragraph " + std::to_string(i) + " of the printed page.</p>";
  return html + "</body>";
}

// Both sides load it from the same address (a data URL; the base64 one
// NavigateToString makes costs the browser's PDF output several times
// more, on either side).
std::string PrintedUrl() { return "data:text/html;charset=utf-8," + PrintedHtml(); }

// The floor's page showing PrintedHtml at 800x600; empty on success.
std::string OpenPrintedFloorPage(FloorPage& page) {
  if (std::string error = page.Open(); !error.empty()) return error;
  // Watched from before the navigation, so a load that finishes early is still seen by AwaitEvent.
  page.browser->Watch("Page.loadEventFired", page.session);
  // Fixes the layout at 800 by 600 with one device pixel per CSS pixel, and does so before
  // navigating so that the page is laid out at that size from the start.
  if (!page.browser->Call("Emulation.setDeviceMetricsOverride",
                          {{"width", 800}, {"height", 600}, {"deviceScaleFactor", 1}, {"mobile", false}},
                          page.session) ||
      !page.browser->Call("Page.navigate", {{"url", PrintedUrl()}}, page.session) ||
      !page.browser->AwaitEvent()) {
    return "the page did not load: " + page.browser->error();
  }
  return {};
}

void Floor_PrintToPdf(benchmark::State& state) {
  FloorPage page;
  if (std::string error = OpenPrintedFloorPage(page); !error.empty()) state.SkipWithError(error.c_str());
  int n = 0;
  for (auto _ : state) {
    // A new name for each print, so each iteration creates a file and none overwrites an earlier
    // one. The files lie in the page's temporary folder.
    const std::string path = page.folder.path() + "/page-" + std::to_string(++n) + ".pdf";
    auto answer = page.browser->Call("Page.printToPDF", nlohmann::json::object(), page.session);
    const auto pdf = answer ? engine::loader::DecodeBase64(answer->value("data", std::string())) : std::nullopt;
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // PDF signature as a prefix without scanning the whole document.
    if (!pdf || pdf->rfind("%PDF-", 0) != 0) {
      state.SkipWithError(("printToPDF failed: " + page.browser->error()).c_str());
      break;
    }
    // The stream is a temporary that is flushed and closed at the end of the statement, so writing
    // the file falls within the iteration, as it does on the engine's side.
    std::ofstream(path, std::ios::binary) << *pdf;
  }
}

void Floor_CaptureScreenshot(benchmark::State& state) {
  FloorPage page;
  if (std::string error = OpenPrintedFloorPage(page); !error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto answer = page.browser->Call("Page.captureScreenshot", {{"format", "png"}}, page.session);
    // Decoding belongs to the timed work, since the engine's side delivers the picture as plain
    // bytes.
    const auto png = answer ? engine::loader::DecodeBase64(answer->value("data", std::string())) : std::nullopt;
    // The PNG signature alone takes 8 bytes, so anything shorter cannot be a picture. The content
    // is not examined further.
    if (!png || png->size() < 8) {
      state.SkipWithError(("captureScreenshot failed: " + page.browser->error()).c_str());
      break;
    }
  }
}

class PdfFileDone final : public runtime::ComObject<ICoreWebView2PrintToPdfCompletedHandler> {
 public:
  int calls = 0;
  int failed = 0;
  HRESULT Invoke(HRESULT errorCode, BOOL isSuccessful) override {
    ++calls;
    // The print can fail in two ways, by the error code or by the success flag, and either one
    // counts.
    if (FAILED(errorCode) || !isSuccessful) ++failed;
    return S_OK;
  }
};

// Checks that the stream really delivers a PDF by reading its first five bytes; the rest is left
// unread, so the measured time does not include copying the document out.
class PdfStreamDone final : public runtime::ComObject<ICoreWebView2PrintToPdfStreamCompletedHandler> {
 public:
  int calls = 0;
  int failed = 0;
  HRESULT Invoke(HRESULT errorCode, IStream* stream) override {
    ++calls;
    char head[5] = {};
    ULONG read = 0;
    if (FAILED(errorCode) || !stream || FAILED(stream->Read(head, sizeof head, &read)) ||
        std::string(head, read) != "%PDF-") {
      ++failed;
    }
    return S_OK;
  }
};

// Only the completion code is judged; the picture itself goes into the stream that
// Ours_CapturePreview made for the call.
class CaptureDone final : public runtime::ComObject<ICoreWebView2CapturePreviewCompletedHandler> {
 public:
  int calls = 0;
  int failed = 0;
  HRESULT Invoke(HRESULT errorCode) override {
    ++calls;
    if (FAILED(errorCode)) ++failed;
    return S_OK;
  }
};

// Our page showing PrintedHtml at 800x600; empty on success.
std::string OpenPrintedPage(OurPage& page) {
  if (std::string error = page.Open(); !error.empty()) return error;
  ComPtr<NavigationDone> loaded(new NavigationDone);
  EventRegistrationToken token;
  // Matches the size the floor sets through device metrics, and comes before the navigation so
  // that the page is laid out once at its final size.
  page.controller->controller->put_Bounds(RECT{0, 0, 800, 600});
  page.webView->add_NavigationCompleted(loaded.Get(), &token);
  const HRESULT sent = page.webView->Navigate(runtime::FromUtf8(PrintedUrl()).c_str());
  // The wait is entered only if Navigate was accepted; otherwise there would be no event to wait
  // for and the whole time limit would pass.
  const bool ok = SUCCEEDED(sent) && PumpUntil([&] { return loaded->calls > 0; }) && !loaded->failed;
  // Removed on success and on failure alike, before `loaded` goes out of scope. Later navigations
  // of the page no longer reach this handler.
  page.webView->remove_NavigationCompleted(token);
  return ok ? std::string() : "the page did not load: " + Hex(sent);
}

void Ours_PrintToPdf(benchmark::State& state) {
  OurPage page;
  if (std::string error = OpenPrintedPage(page); !error.empty()) state.SkipWithError(error.c_str());
  // Asked for once, outside the timing. When it is null the loop turns that into E_NOINTERFACE, so
  // the benchmark is skipped with a reason instead of calling through a null pointer.
  const auto view = page.webView.As<ICoreWebView2_7>();
  ComPtr<PdfFileDone> done(new PdfFileDone);
  int n = 0;
  for (auto _ : state) {
    // Like the floor, each print writes a new file in the page's temporary folder, so both sides
    // pay for creating one.
    const String path = runtime::FromUtf8(page.folder.path() + "/page-" + std::to_string(++n) + ".pdf");
    const int before = done->calls;
    const HRESULT sent = view ? view->PrintToPdf(path.c_str(), nullptr, done.Get()) : E_NOINTERFACE;
    if (FAILED(sent) || !PumpUntil([&] { return done->calls > before; }) || done->failed) {
      state.SkipWithError(("PrintToPdf failed: " + Hex(sent)).c_str());
      break;
    }
  }
}

// Measured against the same floor as Ours_PrintToPdf, which writes a file, while this one ends
// with the document in a stream.
void Ours_PrintToPdfStream(benchmark::State& state) {
  OurPage page;
  if (std::string error = OpenPrintedPage(page); !error.empty()) state.SkipWithError(error.c_str());
  const auto view = page.webView.As<ICoreWebView2_16>();
  ComPtr<PdfStreamDone> done(new PdfStreamDone);
  for (auto _ : state) {
    const int before = done->calls;
    const HRESULT sent = view ? view->PrintToPdfStream(nullptr, done.Get()) : E_NOINTERFACE;
    if (FAILED(sent) || !PumpUntil([&] { return done->calls > before; }) || done->failed) {
      state.SkipWithError(("PrintToPdfStream failed: " + Hex(sent)).c_str());
      break;
    }
  }
}

void Ours_CapturePreview(benchmark::State& state) {
  OurPage page;
  if (std::string error = OpenPrintedPage(page); !error.empty()) state.SkipWithError(error.c_str());
  ComPtr<CaptureDone> done(new CaptureDone);
  for (auto _ : state) {
    const int before = done->calls;
    // A new stream for each picture, so each starts empty and is released at the end of its
    // iteration. Making it is part of the measured time.
    ComPtr<IStream> stream = runtime::CreateMemoryStream();
    const HRESULT sent =
        page.webView->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream.Get(), done.Get());
    if (FAILED(sent) || !PumpUntil([&] { return done->calls > before; }) || done->failed) {
      state.SkipWithError(("CapturePreview failed: " + Hex(sent)).c_str());
      break;
    }
  }
}

// Floor and ours side by side, so both see the machine in the same state.
BENCHMARK(Floor_StartToVersion)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
// Manual time makes the benchmark use what SetIterationTime stored. Since the iteration count is
// fixed, one run gives the mean of the five starts.
BENCHMARK(Ours_EnvironmentStart)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_StartToReadyPage)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_StartToController)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
// Real time is needed because this thread spends the iteration waiting: its own CPU time would
// leave out the browser's work.
BENCHMARK(Floor_EvaluateRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_EvaluateRoundTripEngineSetUp)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Conn_EvaluateRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_ExecuteScriptRoundTrip)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_EvaluateInFlight)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Conn_EvaluateInFlight)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_ExecuteScriptInFlight)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_PageMessages)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_WebMessages)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_NavigateDataUrl)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_NavigateToString)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
// Serves two rows of the comparison, the PDF file and the PDF stream; filtering it out leaves both
// without a ratio.
BENCHMARK(Floor_PrintToPdf)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PrintToPdf)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PrintToPdfStream)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_CaptureScreenshot)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_CapturePreview)->Repetitions(kRepeats)->UseRealTime()->Unit(benchmark::kMillisecond);
// One long run each: the readings are of the whole browser, not of a call.
BENCHMARK(Floor_EvaluateMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// Fixed at one iteration because each one already runs over 100,000 scripts, and the counters hold
// only the last iteration's readings.
BENCHMARK(Ours_ExecuteScriptMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---- The comparison -----------------------------------------------------------

struct Pair {
  // `floor` and `ours` are names under which the report looks up results, so they must equal the
  // function names given to BENCHMARK. A name that matches nothing is treated like a benchmark
  // that was filtered out.
  const char* operation;
  const char* floor;
  const char* ours;
  // At 1.2 the engine may take up to a fifth longer than the floor: 240 ms against 200 ms just
  // meets it. Rows meant as a diagnosis, or without a goal, have 0.
  double target;  // ours/floor at most; 0 for none
};

constexpr Pair kPairs[] = {
    {"start: launch to version answered", "Floor_StartToVersion", "Ours_EnvironmentStart", 1.2},
    {"start: launch to ready page", "Floor_StartToReadyPage", "Ours_StartToController", 1.2},
    {"round trip: evaluate 1+1", "Floor_EvaluateRoundTrip", "Ours_ExecuteScriptRoundTrip", 1.1},
    {"  floor set up as the engine's page", "Floor_EvaluateRoundTripEngineSetUp", "Ours_ExecuteScriptRoundTrip", 0},
    {"32 evaluations in flight", "Floor_EvaluateInFlight", "Ours_ExecuteScriptInFlight", 0},
    {"32 page messages received", "Floor_PageMessages", "Ours_WebMessages", 0},
    {"navigate to small HTML", "Floor_NavigateDataUrl", "Ours_NavigateToString", 0},
    {"page to a PDF file", "Floor_PrintToPdf", "Ours_PrintToPdf", 1.2},
    {"page to a PDF stream", "Floor_PrintToPdf", "Ours_PrintToPdfStream", 1.2},
    {"page to a PNG picture", "Floor_CaptureScreenshot", "Ours_CapturePreview", 1.2},
};

// Memory kept per script: floor and ours, each reading in bytes per script.
struct MemoryPair {
  // Here too, `floor` and `ours` have to match the registered benchmark names.
  const char* operation;
  const char* floor;
  const char* ours;
};

constexpr MemoryPair kMemoryPairs[] = {
    {"100,000 scripts", "Floor_EvaluateMemory", "Ours_ExecuteScriptMemory"},
};

// The first of each pair is the counter's key as MeasureGrowth stores it, the second the row's
// label in the table.
constexpr std::pair<const char*, const char*> kMemoryReadings[] = {
    {"pss_B_per_script", "browser's processes (PSS)"},
    {"pss_uncollected_B_per_script", "  the same before collecting"},
    {"heap_B_per_script", "page's script heap in use"},
};

// The table after the run: each pair side by side, then the memory kept.
void PrintComparison(const bench::SideBySideReport& report) {
  std::printf("\n%-36s %14s %14s %10s  %s\n", "operation", "floor", "ours", "ours/floor", "target");
  for (const Pair& pair : kPairs) {
    // A row is left out only when neither side ran. With one side filtered out it still appears,
    // with "-" for the missing time.
    if (!report.Ran(pair.floor) && !report.Ran(pair.ours)) continue;  // filtered out
    const auto floor = report.Median(pair.floor);
    const auto ours = report.Median(pair.ours);
    if (floor && ours) {
      // Above 1 means that the engine is slower: 220 us against a floor of 200 us gives 1.1.
      const double ratio = *ours / *floor;
      std::printf("%-36s %14s %14s %10s  %s\n", pair.operation, bench::FormatTime(*floor).c_str(),
                  bench::FormatTime(*ours).c_str(), bench::FormatRatio(ratio).c_str(),
                  bench::FormatTarget(pair.target, ratio).c_str());
    } else {
      std::printf("%-36s %14s %14s %10s  %s\n", pair.operation, floor ? bench::FormatTime(*floor).c_str() : "-",
                  ours ? bench::FormatTime(*ours).c_str() : "-", "-",
                  bench::FormatTarget(pair.target, std::nullopt).c_str());
      // Without both medians there is no ratio, so the reasons are printed under the row. A side
      // that was filtered out has none and prints nothing.
      for (const char* name : {pair.floor, pair.ours}) {
        if (auto why = report.Skipped(name)) std::printf("    %s skipped: %s\n", name, why->c_str());
      }
    }
  }
  std::printf("starts: mean of %d, each on a fresh browser and profile; the rest: median of %d runs\n", kStarts,
              kRepeats);
  for (const MemoryPair& pair : kMemoryPairs) {
    if (!report.Ran(pair.floor) && !report.Ran(pair.ours)) continue;  // filtered out
    std::printf("\nmemory kept per script, %s, garbage collected: bytes per script\n", pair.operation);
    std::printf("%-36s %14s %14s %14s\n", "reading", "floor", "ours", "ours - floor");
    for (const auto& [counter, reading] : kMemoryReadings) {
      const auto floorValue = report.Counter(pair.floor, counter);
      const auto oursValue = report.Counter(pair.ours, counter);
      // The last column is a difference, not a ratio: 40 bytes per script against a floor of 30
      // shows 10, the engine's own share. It needs both readings.
      std::printf("%-36s %14s %14s %14s\n", reading, bench::FormatBytes(floorValue).c_str(),
                  bench::FormatBytes(oursValue).c_str(),
                  floorValue && oursValue ? bench::FormatBytes(*oursValue - *floorValue).c_str() : "-");
    }
    for (const char* name : {pair.floor, pair.ours}) {
      if (auto why = report.Skipped(name)) std::printf("    %s skipped: %s\n", name, why->c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a dead browser fails the write instead
  // Removes the library's own flags from the arguments, so whatever is left over is unknown and
  // ends the program before a browser is started.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bench::EngineSetup engine;
  if (!bench::FindEngine("engine_bench", &engine)) return 1;
  // Both globals must be set before the benchmarks run, as each start on either side goes through
  // one of them.
  g_executable = engine.executable;
  g_create = engine.create;
  {
    // One start untimed, so the first timed one does not pay for reading
    // the browser from disk.
    TempFolder folder;
    std::string error;
    // Also an early check: if the browser cannot start or answer, the program ends here with one
    // clear message instead of skipping every benchmark. The enclosing block ends this browser
    // before the first timed start.
    auto browser = bench::RawBrowser::Launch(g_executable, folder.path(), &error);
    if (!browser || !browser->Call("Browser.getVersion")) {
      std::fprintf(stderr, "engine_bench: %s does not answer: %s\n", g_executable.c_str(),
                   (browser ? browser->error() : error).c_str());
      return 1;
    }
  }
  std::printf("browser: %s\nloader:  %s\n", g_executable.c_str(), VUV_LOADER_PATH);

  bench::SideBySideReport report;
  // The report takes the place of the usual console output and collects the results as they come,
  // so the comparison can only be printed after this returns.
  benchmark::RunSpecifiedBenchmarks(&report);
  PrintComparison(report);
  benchmark::Shutdown();
  // Comes last because g_create and the engine's objects rely on code in this library; by now each
  // benchmark has released the objects it held.
  FreeLibrary(engine.module);
  return 0;
}
