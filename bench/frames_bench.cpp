// How the engine's view keeps up on a display: frames painted per second for
// a page that animates all of itself, and the time from a click to the first
// painted frame that shows the page's answer. Each is measured twice in one
// run, once by the least client that can do it (RawBrowser taking the
// screencast itself and decoding every frame, the floor) and once through the
// engine's loader library into a real window, and the two are compared at
// the end. Needs a display: bench/run.sh starts Xvfb when none is set.
//
// The same two are measured for pages that draw into windows of their own
// (the engine's way on an X11 display; VUV_BROWSER_WINDOWS=0 keeps frames),
// where nothing is captured: a frame counts when it reaches the display, as
// the X server's Damage report on the page's window. There the floor is the
// same browser drawing the same page into its own window, not embedded in
// anything.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/damage_watch.h"
#include "bench/engine_setup.h"
#include "bench/raw_browser.h"
#include "bench/windowed_browser.h"
#include "engine/devtools/browser_locator.h"
#include "engine/devtools/browser_process.h"
#include "engine/loader/base64.h"
#include "engine/loader/jpeg_frame.h"
#include "engine/public/webview2.h"
#include "runtime/system/library.h"
#include "runtime/text/ustring.h"
#include "runtime/window/gtk_backend.h"
#include "runtime/window/messages.h"
#include "runtime/window/native_windows.h"
#include "runtime/window/window.h"
#include "runtime/window/window_backend.h"
#include "tests/support/forwarding_window_backend.h"
#include "engine/support/make_handler.h"
#include "tests/support/pump_messages.h"
#include "tests/support/temp_folder.h"

// After the runtime's headers: GLib's TRUE and FALSE macros would spoil its constants.
#include <gtk/gtk.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using engine::loader::Frame;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr auto kWarmUp = 2s;    // the page settles and the frames start flowing
constexpr auto kInterval = 5s;  // frames counted over this
constexpr int kRepeats = 3;     // frame rates compared by their medians: the machine may be busy
constexpr int kClicks = 30;
// Between clicks, so each starts from a still page (and the frames of one
// cannot pass for the next).
constexpr auto kBetweenClicks = 250ms;
constexpr auto kClickTimeout = 10s;
constexpr auto kTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(bench::kBrowserTimeout);

// The targets: frames through the engine, and a click answered on screen
// within this many of its frame times.
constexpr double kTargetFps = 30;
constexpr double kTargetClickFrames = 2;

std::string g_executable;
CreateCoreWebView2EnvironmentWithOptionsFunc g_create = nullptr;
// Each side's median frame rate, once measured: a click's frame time.
std::optional<double> g_floorFps;
std::optional<double> g_oursFps;
std::optional<double> g_windowFloorFps;
std::optional<double> g_windowFps;
// The full browser, which can draw into windows; empty when only the headless
// shell is installed (the own-window benchmarks are then skipped).
std::string g_windowedExecutable;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- The pages ----------------------------------------------------------------

const std::string kFullPage = "<!doctype html><style>html,body{margin:0;width:100%;height:100%}</style><body></body>";

// Its whole area changes colour on every animation frame; `counted` also
// keeps the number of frames drawn in `drawn`, to set against those that
// reach the display.
std::string AnimatedPage(bool counted) {
  return kFullPage + "<script>\n" + (counted ? "var drawn = 0;\n" : "") + R"(let n = 0;
function step() {
)" + (counted ? "  drawn++;\n" : "") +
         R"(  n = (n + 5) % 256;
  document.body.style.background = 'rgb(' + n + ',' + (255 - n) + ',' + ((n * 3) % 256) + ')';
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script>)";
}

const std::string kAnimatedPage = AnimatedPage(false);
const std::string kCountedAnimatedPage = AnimatedPage(true);

// Each press paints the page the next of these; neighbours (and the black it
// starts with) lie far apart, well beyond what JPEG coding blurs.
constexpr std::uint32_t kClickColours[] = {0xe02020, 0x20c040, 0x2040e0, 0xe0c020, 0x20c0c0, 0xc020c0};
constexpr std::uint32_t kStartColour = 0x000000;

std::uint32_t ClickColour(int click) {
  return kClickColours[static_cast<std::size_t>(click) % std::size(kClickColours)];
}

std::string ClickPage() {
  std::string colours;
  for (std::uint32_t colour : kClickColours) {
    char text[16];
    std::snprintf(text, sizeof text, "'#%06x',", static_cast<unsigned>(colour));
    colours += text;
  }
  return kFullPage + "<script>document.body.style.background = '#000000';\nconst colours = [" + colours +
         "];\nlet n = 0;\naddEventListener('mousedown', () => {\n"
         "  document.body.style.background = colours[n++ % colours.length];\n});\n</script>";
}

// Within what JPEG coding leaves of a flat colour (0xRRGGBB).
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
  }
  return true;
}

std::uint32_t CentreOf(const std::uint32_t* pixels, int width, int height, int stride) {
  return pixels[static_cast<std::size_t>(height / 2) * stride + width / 2] & 0xFFFFFF;
}

// ---- Measuring ---------------------------------------------------------------

// Ends the benchmark with `why` when there is one; whether it did.
bool Skipped(benchmark::State& state, const std::string& why) {
  if (why.empty()) return false;
  state.SkipWithError(why.c_str());
  return true;
}

// Notes `frames` over `seconds` as the iteration's time and frame rate;
// false when there were none (the benchmark skipped with `none`).
bool NoteFrames(benchmark::State& state, double frames, double seconds, const std::string& none) {
  if (frames == 0) return !Skipped(state, none);
  state.SetIterationTime(seconds);
  state.counters["fps"] = frames / seconds;
  return true;
}

// When a click's colour showed on the screen, or where it never got to.
using ClickShown = std::variant<Clock::time_point, std::string>;

// Clicks the page kClicks times and notes the median time from a click to
// its colour on the screen, with the frame time at `fps` beside it. Before
// each, `settle(kBetweenClicks)` lets the page stand still (so each click
// starts from a still page, and the frames of one cannot pass for the next)
// and gives where what shows after it starts; `click()` presses and releases
// the mouse at the page's centre; `shown(since, colour, start)` waits for the
// colour from there. False when a click never showed (the benchmark skipped).
template <typename Settle, typename Click, typename Shown>
bool TimeClicks(benchmark::State& state, std::optional<double> fps, Settle settle, Click click, Shown shown) {
  std::vector<double> latencies;
  for (int n = 0; n < kClicks; ++n) {
    const std::size_t since = settle(kBetweenClicks);
    const auto start = Clock::now();
    click();
    const ClickShown result = shown(since, ClickColour(n), start);
    if (const auto* lost = std::get_if<std::string>(&result)) {
      return !Skipped(state, "click " + std::to_string(n) + " never " + *lost);
    }
    latencies.push_back(Milliseconds(std::get<Clock::time_point>(result) - start));
  }
  const double median = Median(latencies);
  state.SetIterationTime(median / 1e3);
  state.counters["latency_ms"] = median;
  if (fps) state.counters["frame_ms"] = 1e3 / *fps;
  return true;
}

// A click at the centre of the page of `session`, as the page's input over
// the pipe.
void ClickCentre(bench::BrowserPipe& browser, const std::string& session) {
  nlohmann::json press{{"type", "mousePressed"}, {"x", kWidth / 2}, {"y", kHeight / 2}, {"modifiers", 0},
                       {"button", "left"},       {"buttons", 1},      {"clickCount", 1}};
  browser.Send("Input.dispatchMouseEvent", press, session);
  press["type"] = "mouseReleased";
  press["buttons"] = 0;
  browser.Send("Input.dispatchMouseEvent", press, session);
}

// The number a page's JSON value holds, if it is one.
std::optional<double> NumberIn(const std::optional<nlohmann::json>& value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// ---- The floor: the browser's screencast read straight off the pipe -----------

struct FloorScreen {
  TempFolder folder;
  std::unique_ptr<bench::RawBrowser> browser;
  std::string session;
  Clock::duration decoding{};  // spent decoding frames, all told
  int decoded = 0;

  // A page of the view's size showing `html`, its frames flowing; empty on
  // success, else why not.
  std::string Open(const std::string& html) {
    if (std::string error = bench::LaunchWithPage(g_executable, folder.path(), &browser, &session); !error.empty()) {
      return error;
    }
    // As the engine sizes a view's page.
    if (!browser->Call("Emulation.setDeviceMetricsOverride",
                       {{"width", kWidth}, {"height", kHeight}, {"deviceScaleFactor", 0}, {"mobile", false}},
                       session)) {
      return "cannot size the page: " + browser->error();
    }
    browser->Watch("Page.loadEventFired", session);
    const std::string url = "data:text/html;charset=utf-8;base64," + engine::loader::EncodeBase64(html);
    if (!browser->Call("Page.navigate", {{"url", url}}, session) || !browser->AwaitEvent()) {
      return "navigation failed: " + browser->error();
    }
    // Not awaited: its answer may come after the first frames, which must be
    // acknowledged as they come.
    browser->Send("Page.startScreencast", {{"format", "jpeg"}, {"quality", 85}, {"maxWidth", kWidth},
                                           {"maxHeight", kHeight}, {"everyNthFrame", 1}},
                  session);
    return {};
  }

  // The next frame, acknowledged at once (as the engine does) and decoded;
  // nothing when none came by `deadline`.
  std::optional<Frame> NextFrame(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto event = browser->NextEvent(left);
      if (!event) return std::nullopt;
      if (event->value("method", std::string()) != "Page.screencastFrame") continue;
      const nlohmann::json& params = (*event)["params"];
      browser->Send("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}}, session);
      const auto start = Clock::now();
      const auto bytes = engine::loader::DecodeBase64(params.value("data", std::string()));
      Frame frame;
      if (!bytes || !engine::loader::DecodeJpegFrame(*bytes, &frame)) continue;
      decoding += Clock::now() - start;
      ++decoded;
      return frame;
    }
  }

  // Takes the frames that come until `deadline`.
  void DrainUntil(Clock::time_point deadline) {
    while (NextFrame(deadline)) {
    }
  }

  // Waits for a frame whose centre shows `colour`; false when none did in time.
  bool AwaitColour(std::uint32_t colour, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto frame = NextFrame(deadline)) {
      if (Near(CentreOf(frame->pixels.data(), frame->width, frame->height, frame->width), colour)) return true;
    }
    return false;
  }
};

void Floor_FramesPerSecond(benchmark::State& state) {
  for (auto _ : state) {
    FloorScreen screen;
    if (Skipped(state, screen.Open(kAnimatedPage))) break;
    screen.DrainUntil(Clock::now() + kWarmUp);
    screen.decoding = {};
    screen.decoded = 0;
    const auto start = Clock::now();
    const auto end = start + kInterval;
    int frames = 0;
    while (screen.NextFrame(end)) ++frames;
    const double seconds = Seconds(Clock::now() - start);
    if (!NoteFrames(state, frames, seconds, "no frames: " + screen.browser->error())) break;
    state.counters["decode_ms"] = Milliseconds(screen.decoding) / screen.decoded;
  }
}

void Floor_ClickToFrame(benchmark::State& state) {
  for (auto _ : state) {
    FloorScreen screen;
    if (Skipped(state, screen.Open(ClickPage()))) break;
    if (!screen.AwaitColour(kStartColour, kTimeout)) {
      state.SkipWithError(("the page never showed: " + screen.browser->error()).c_str());
      break;
    }
    const bool timed = TimeClicks(
        state, g_floorFps,
        [&](Clock::duration pause) -> std::size_t {
          screen.DrainUntil(Clock::now() + pause);
          return 0;  // frames are read as they come
        },
        [&] { ClickCentre(*screen.browser, screen.session); },
        [&](std::size_t, std::uint32_t colour, Clock::time_point) -> ClickShown {
          if (screen.AwaitColour(colour, kClickTimeout)) return Clock::now();
          return "showed: " + screen.browser->error();
        });
    if (!timed) break;
  }
}

// ---- Ours: the loader library painting into a window on the display ----------

// The GTK back end underneath; every frame painted into the watched window is
// noted with its time and centre colour, and the time the back end took.
class PaintWatch final : public ForwardingWindowBackend {
 public:
  explicit PaintWatch(std::unique_ptr<runtime::WindowBackend> display) : ForwardingWindowBackend(std::move(display)) {}

  struct Paint {
    Clock::time_point at;
    std::uint32_t centre;  // 0xRRGGBB
  };

  void BlitPixels(HWND hwnd, const std::uint32_t* pixels, int width, int height, int stride) override {
    const auto start = Clock::now();
    if (hwnd == watched) painted.push_back({start, CentreOf(pixels, width, height, stride)});
    ForwardingWindowBackend::BlitPixels(hwnd, pixels, width, height, stride);
    if (hwnd == watched) blitting += Clock::now() - start;
  }

  HWND watched = 0;
  std::vector<Paint> painted;
  Clock::duration blitting{};
};

PaintWatch* g_watch = nullptr;

// Runs this thread's messages (and so the display's) until `done` holds or
// the timeout passes.
bool PumpUntil(const std::function<bool()>& done, Clock::duration timeout) {
  return PumpMessagesUntil(done, std::chrono::ceil<std::chrono::milliseconds>(timeout));
}

void PumpFor(Clock::duration time) {
  PumpUntil([] { return false; }, time);
}

std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

constexpr HRESULT kPending = static_cast<HRESULT>(0x7FFFFFFF);

// A host window of the view's size on the screen with a controller filling it,
// ended in order on destruction.
struct OurView {
  TempFolder folder;
  HWND host = 0;
  HWND view = 0;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webView;

  // Shows `html`, with `ownWindow` in a window of the page's own embedded in
  // the view, else in frames the view paints; empty on success, else why not.
  std::string Open(const std::string& html, bool ownWindow = false) {
    HRESULT result = kPending;
    const String profile = runtime::FromUtf8(folder.path());
    // The loader reads it when the environment is created, and only then.
    setenv("VUV_BROWSER_WINDOWS", ownWindow ? "1" : "0", 1);
    const HRESULT started = g_create(nullptr, profile.c_str(), nullptr,
                                     MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                         [&](HRESULT error, ICoreWebView2Environment* created) {
                                           result = error;
                                           environment = ComPtr<ICoreWebView2Environment>(created);
                                         })
                                         .Get());
    unsetenv("VUV_BROWSER_WINDOWS");
    if (FAILED(started)) return "CreateCoreWebView2EnvironmentWithOptions returned " + Hex(started);
    if (!PumpUntil([&] { return result != kPending; }, kTimeout)) return "no environment within the time limit";
    if (FAILED(result) || !environment) return "environment creation failed with " + Hex(result);

    WindowCreateParams params;
    params.className = u"VuvFramesBench";
    params.text = u"frames_bench";
    params.bounds = RECT{0, 0, kWidth, kHeight};
    params.visible = true;
    host = CreateWindowW(params);
    if (!host) return "cannot create the host window";
    GtkWidget* top = runtime::GtkTopLevelWidget(host);
    const auto shown = [top] {
      return gtk_widget_get_mapped(top) && gdk_window_is_viewable(gtk_widget_get_window(top));
    };
    if (!top || !PumpUntil(shown, kTimeout)) return "the host window never showed";

    result = kPending;
    environment->CreateCoreWebView2Controller(
        host, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                  [&](HRESULT error, ICoreWebView2Controller* created) {
                    result = error;
                    controller = ComPtr<ICoreWebView2Controller>(created);
                  })
                  .Get());
    if (!PumpUntil([&] { return result != kPending; }, kTimeout)) return "no controller within the time limit";
    if (FAILED(result) || !controller) return "controller creation failed with " + Hex(result);
    if (controller->put_Bounds(RECT{0, 0, kWidth, kHeight}) != S_OK) return "put_Bounds failed";
    const std::vector<HWND> children = GetChildWindows(host);
    if (children.size() != 1) return "the view has no window of its own";
    view = children[0];
    g_watch->watched = view;
    g_watch->painted.clear();
    if (controller->get_CoreWebView2(webView.ReleaseAndGetAddressOf()) != S_OK || !webView) {
      return "the controller has no web view";
    }

    bool navigated = false;
    BOOL success = FALSE;
    EventRegistrationToken token;
    webView->add_NavigationCompleted(MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
                                         [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                           navigated = true;
                                           if (args) args->get_IsSuccess(&success);
                                         })
                                         .Get(),
                                     &token);
    const String content = runtime::FromUtf8(html);
    const HRESULT sent = webView->NavigateToString(content.c_str());
    const bool ended = SUCCEEDED(sent) && PumpUntil([&] { return navigated; }, kTimeout);
    webView->remove_NavigationCompleted(token);
    if (!ended || !success) return "NavigateToString failed: " + Hex(sent);
    return {};
  }

  // Where the view's centre lies in the host's GDK window.
  POINT CentreInHost() const {
    POINT screen{kWidth / 2, kHeight / 2};
    ClientToScreen(view, &screen);
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(HostGdkWindow(), &x, &y);
    return POINT{screen.x - x, screen.y - y};
  }

  GdkWindow* HostGdkWindow() const { return gtk_widget_get_window(runtime::GtkTopLevelWidget(host)); }

  // A click at the view's centre on the screen: the display's events, the
  // view window's messages, the page's input. Where it lands is taken now.
  auto Clicker() const {
    return [window = HostGdkWindow(), at = CentreInHost()] {
      gdk_test_simulate_button(window, at.x, at.y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
      gdk_test_simulate_button(window, at.x, at.y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    };
  }

  // The script's result as JSON text; nothing when it failed or took too long.
  std::optional<std::string> Evaluate(const std::string& script) {
    std::optional<std::string> result;
    bool done = false;
    const String text = runtime::FromUtf8(script);
    const HRESULT sent = webView->ExecuteScript(
        text.c_str(), MakeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT error, LPCWSTR json) {
                        if (SUCCEEDED(error) && json) result = runtime::ToUtf8(json);
                        done = true;
                      })
                          .Get());
    if (FAILED(sent) || !PumpUntil([&] { return done; }, kTimeout)) return std::nullopt;
    return result;
  }

  // Waits for a frame painted since the `since`th whose centre shows
  // `colour`; its time.
  std::optional<Clock::time_point> AwaitColour(std::size_t since, std::uint32_t colour, Clock::duration timeout) {
    std::optional<Clock::time_point> seen;
    PumpUntil(
        [&] {
          for (std::size_t i = since; i < g_watch->painted.size() && !seen; ++i) {
            if (Near(g_watch->painted[i].centre, colour)) seen = g_watch->painted[i].at;
          }
          since = g_watch->painted.size();
          return seen.has_value();
        },
        timeout);
    return seen;
  }

  ~OurView() {
    g_watch->watched = 0;
    webView = nullptr;
    if (controller) controller->Close();
    controller = nullptr;
    environment = nullptr;
    if (host) DestroyWindow(host);
    PumpFor(50ms);  // lets GTK take the widgets down
  }
};

void Ours_FramesPerSecond(benchmark::State& state) {
  for (auto _ : state) {
    OurView view;
    if (Skipped(state, view.Open(kAnimatedPage))) break;
    PumpFor(kWarmUp);
    const std::size_t first = g_watch->painted.size();
    g_watch->blitting = {};
    const auto start = Clock::now();
    PumpFor(kInterval);
    const auto end = Clock::now();
    const auto frames = static_cast<int>(g_watch->painted.size() - first);
    if (!NoteFrames(state, frames, Seconds(end - start), "no frames reached the view's window")) break;
    state.counters["blit_ms"] = Milliseconds(g_watch->blitting) / frames;
  }
}

void Ours_ClickToFrame(benchmark::State& state) {
  for (auto _ : state) {
    OurView view;
    if (Skipped(state, view.Open(ClickPage()))) break;
    if (!view.AwaitColour(0, kStartColour, kTimeout)) {
      state.SkipWithError("the page never reached the view's window");
      break;
    }
    const bool timed = TimeClicks(
        state, g_oursFps,
        [](Clock::duration pause) {
          PumpFor(pause);
          return g_watch->painted.size();
        },
        view.Clicker(),
        [&](std::size_t since, std::uint32_t colour, Clock::time_point) -> ClickShown {
          if (auto painted = view.AwaitColour(since, colour, kClickTimeout)) return *painted;
          return "reached the view's window";
        });
    if (!timed) break;
  }
}

// ---- Pages in windows of their own ------------------------------------------------
//
// Nothing is captured there: the browser draws into the page's X window and
// the display shows it. A frame has reached the display when the X server
// reports damage on that window; each report is taken away at once, so the
// next drawing reports anew (drawing that lands before the report is taken
// away counts with it).

// Why the own-window path cannot be measured here; empty when it can.
std::string OwnWindowsMissing() {
  if (g_windowedExecutable.empty()) return "no full browser to draw into windows (only the headless shell)";
  if (!CanEmbedNativeWindows()) return "the display takes in no other programs' windows (not X11)";
  return {};
}

// What the clicks brought to the page's window before their colour showed:
// when each first brought damage of any kind, and how many reports showed
// something else (the window drawn again unchanged).
class ClickDamage {
 public:
  // Waits for `colour` at the window's centre with `await(wanted)`, which
  // gives the first report since the click that `wanted` accepts; notes
  // what came before it.
  template <typename Await>
  ClickShown Shown(std::uint32_t colour, Clock::time_point start, Await await) {
    std::optional<Clock::time_point> first;
    int others = 0;
    const std::optional<bench::DamageWatch::Report> painted = await([&](const bench::DamageWatch::Report& report) {
      if (!first) first = report.at;
      if (report.centre && Near(*report.centre, colour)) return true;
      ++others;
      return false;
    });
    if (!painted) return "reached the page's window";
    firstDamage_.push_back(Milliseconds(*first - start));
    others_ += others;
    return painted->at;
  }

  void Report(benchmark::State& state) const {
    state.counters["first_damage_ms"] = Median(firstDamage_);
    state.counters["other_damage"] = others_;
  }

 private:
  std::vector<double> firstDamage_;  // per click, in ms
  int others_ = 0;
};

// The mean share of the window one damage report covers: about 1 when each
// is a whole frame of this page, less when frames come in pieces.
double DamagedShare(const std::vector<bench::DamageWatch::Report>& reports, const bench::DamageWatch& damage) {
  if (reports.empty() || damage.width() <= 0 || damage.height() <= 0) return 0;
  double area = 0;
  for (const auto& report : reports) area += static_cast<double>(report.area);
  return area / static_cast<double>(reports.size()) / (static_cast<double>(damage.width()) * damage.height());
}

// Empty when `window` has the view's size, else what it has.
std::string SizeMismatch(std::uint64_t window) {
  const auto size = bench::XWindowSize(window);
  if (!size) return "the page's window is gone";
  if (size->first == kWidth && size->second == kHeight) return {};
  return "the page's window is " + std::to_string(size->first) + "x" + std::to_string(size->second) + ", not " +
         std::to_string(kWidth) + "x" + std::to_string(kHeight);
}

// Each way of showing a page in its own window below gives the benchmarks
// the same: Open(html, sampleCentre) shows `html` and watches the window's
// `damage` (its centre colour read with each report when `sampleCentre`);
// Wait and Until let time pass while keeping up with the browser; Settled
// says what is still wrong once the page has had time; Drawn is the page's
// count of frames drawn; Clicker clicks the page's centre; AwaitDamage waits
// for a report since the `since`th that `wanted` accepts.

// The floor: the full browser, started as the engine starts it for pages in
// windows of their own, showing the page in a top-level window of its own,
// full-screen as the engine opens one, then given the view's size.
struct WindowFloor {
  TempFolder folder;
  std::unique_ptr<bench::BrowserPipe> browser;
  std::string session;
  std::uint64_t window = 0;
  // Last, so it ends first: before the browser takes its window down.
  std::unique_ptr<bench::DamageWatch> damage;

  // Empty on success, else why not.
  std::string Open(const std::string& html, bool sampleCentre) {
    std::string error;
    browser = bench::LaunchWindowedBrowser(g_windowedExecutable, folder.path(), &error);
    if (!browser) return "cannot start the browser: " + error;
    auto target = browser->Call("Target.createTarget", {{"url", "about:blank"},
                                                        {"newWindow", true},
                                                        {"windowState", "fullscreen"}});
    if (!target) return "no page: " + browser->error();
    const std::string targetId = target->value("targetId", std::string());
    auto attached = browser->Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    if (!attached) return "cannot attach to the page: " + browser->error();
    session = attached->value("sessionId", std::string());

    // The browser does not tell which window is the page's: a mark in the
    // page's title shows in the window's, as the engine finds it.
    const std::string mark = "vuv-floor-" + targetId;
    if (!Evaluate("document.title = " + nlohmann::json(mark).dump())) return "cannot mark the page: " + browser->error();
    if (!Until([&] { return (window = FindNativeWindow(mark)) != 0; }, kTimeout)) {
      return "the page's window never showed";
    }
    Evaluate("document.querySelector('title')?.remove()");
    // No window manager here to have a say: placed and sized directly, as the
    // view's window sizes the one it takes in.
    if (!bench::XPlaceWindow(window, 0, 0, kWidth, kHeight)) return "cannot size the page's window";

    const std::string url = "data:text/html;charset=utf-8;base64," + engine::loader::EncodeBase64(html);
    if (!browser->Call("Page.navigate", {{"url", url}}, session)) return "navigation failed: " + browser->error();
    // Loaded, and laid out at the window's new size.
    const std::string expected = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const auto laidOut = Clock::now() + kTimeout;
    for (;;) {
      auto value = Evaluate("document.readyState === 'complete' ? innerWidth + 'x' + innerHeight : ''");
      if (!value || !value->is_string()) return "the page does not answer: " + browser->error();
      if (value->get<std::string>() == expected) break;
      if (Clock::now() > laidOut) return "the page never took the window's size: " + value->get<std::string>();
      browser->Drain(20ms);
    }
    if (std::string mismatch = SizeMismatch(window); !mismatch.empty()) return mismatch;
    damage = bench::DamageWatch::Start(window, sampleCentre, &error);
    if (!damage) return "cannot watch the page's window: " + error;
    return {};
  }

  // The value of `expression` in the page; nothing when it failed.
  std::optional<nlohmann::json> Evaluate(const std::string& expression) {
    auto result = browser->Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
    if (!result || result->contains("exceptionDetails")) return std::nullopt;
    return (*result)["result"].value("value", nlohmann::json());
  }

  // Reading what the browser sends meanwhile, so its pipe never fills.
  void Wait(Clock::duration time) { browser->Drain(std::chrono::duration_cast<std::chrono::milliseconds>(time)); }
  bool Until(const std::function<bool()>& done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      browser->Drain(20ms);
    }
    return true;
  }
  std::string Settled() const { return {}; }  // sized and checked in Open
  std::optional<double> Drawn() { return NumberIn(Evaluate("drawn")); }
  auto Clicker() {
    return [this] { ClickCentre(*browser, session); };
  }
  template <typename Wanted>
  std::optional<bench::DamageWatch::Report> AwaitDamage(std::size_t since, Wanted wanted, Clock::duration timeout) {
    return damage->Await(since, wanted, timeout);
  }
  std::optional<double> FrameRate() const { return g_windowFloorFps; }
};

// Ours: the page in a window of its own embedded in the view, pumping this
// thread's messages (and so the display's) while it waits.
struct OurOwnWindow {
  OurView view;
  std::uint64_t window = 0;
  // After the view, so it ends first: before the page's window goes.
  std::unique_ptr<bench::DamageWatch> damage;

  // Empty on success, else why not.
  std::string Open(const std::string& html, bool sampleCentre) {
    if (std::string error = view.Open(html, true); !error.empty()) return error;
    window = GetEmbeddedNativeWindow(view.view);
    if (window == 0) return "the page has no window of its own in the view";
    std::string error;
    damage = bench::DamageWatch::Start(window, sampleCentre, &error);
    if (!damage) return "cannot watch the page's window: " + error;
    return {};
  }

  void Wait(Clock::duration time) { PumpFor(time); }
  bool Until(const std::function<bool()>& done, Clock::duration timeout) { return PumpUntil(done, timeout); }
  // The view gives the page's window its size as it takes it in.
  std::string Settled() const { return SizeMismatch(window); }
  std::optional<double> Drawn() {
    auto text = view.Evaluate("drawn");
    if (!text) return std::nullopt;
    return NumberIn(nlohmann::json::parse(*text, nullptr, false));
  }
  auto Clicker() const { return view.Clicker(); }
  template <typename Wanted>
  std::optional<bench::DamageWatch::Report> AwaitDamage(std::size_t since, Wanted wanted, Clock::duration timeout) {
    std::optional<bench::DamageWatch::Report> seen;
    PumpUntil(
        [&] {
          for (const auto& report : damage->Since(since)) {
            ++since;
            if (wanted(report)) {
              seen = report;
              return true;
            }
          }
          return false;
        },
        timeout);
    return seen;
  }
  std::optional<double> FrameRate() const { return g_windowFps; }
};

// Frames on the screen per second for a page animating all of itself, as the
// display's damage reports, with the page's own count of frames drawn beside.
template <typename Screen>
void OwnWindowFramesPerSecond(benchmark::State& state) {
  for (auto _ : state) {
    if (Skipped(state, OwnWindowsMissing())) break;
    Screen screen;
    if (Skipped(state, screen.Open(kCountedAnimatedPage, false))) break;
    screen.Wait(kWarmUp);
    if (Skipped(state, screen.Settled())) break;
    const auto drawnBefore = screen.Drawn();
    const std::size_t first = screen.damage->Count();
    const auto start = Clock::now();
    screen.Wait(kInterval);
    const auto reports = screen.damage->Since(first);
    const auto end = Clock::now();
    const auto drawnAfter = screen.Drawn();
    const double seconds = Seconds(end - start);
    if (!NoteFrames(state, static_cast<double>(reports.size()), seconds, "no damage reported on the page's window")) {
      break;
    }
    if (drawnBefore && drawnAfter) state.counters["page_fps"] = (*drawnAfter - *drawnBefore) / seconds;
    state.counters["damaged"] = DamagedShare(reports, *screen.damage);
  }
}

// A click's time to its colour at the centre of the page's window, as the
// display's damage reports.
template <typename Screen>
void OwnWindowClickToFrame(benchmark::State& state) {
  for (auto _ : state) {
    if (Skipped(state, OwnWindowsMissing())) break;
    Screen screen;
    if (Skipped(state, screen.Open(ClickPage(), true))) break;
    const bool shown = screen.Until(
        [&] {
          auto centre = bench::XWindowCentre(screen.window);
          return centre && Near(*centre, kStartColour);
        },
        kTimeout);
    if (!shown) {
      state.SkipWithError("the page never showed in its window");
      break;
    }
    if (Skipped(state, screen.Settled())) break;
    ClickDamage damage;
    const bool timed = TimeClicks(
        state, screen.FrameRate(),
        [&](Clock::duration pause) {
          screen.Wait(pause);
          return screen.damage->Count();
        },
        screen.Clicker(),
        [&](std::size_t since, std::uint32_t colour, Clock::time_point start) {
          return damage.Shown(colour, start, [&](const auto& wanted) {
            return screen.AwaitDamage(since, wanted, kClickTimeout);
          });
        });
    if (!timed) break;
    damage.Report(state);
  }
}

// Each way of showing a page next to its floor: the benchmarks (named after
// the side, then _FramesPerSecond or _ClickToFrame) and their rows in the
// comparison.
struct Side {
  const char* name;
  void (*frames)(benchmark::State&);
  void (*clicks)(benchmark::State&);
  std::optional<double>* fps;  // once measured, for the clicks' frame times

  std::string FramesName() const { return std::string(name) + "_FramesPerSecond"; }
  std::string ClicksName() const { return std::string(name) + "_ClickToFrame"; }
};

struct Path {
  Side floor;
  Side ours;
  const char* framesRow;
  const char* clicksRow;
};

const Path kPaths[] = {
    {{"Floor", Floor_FramesPerSecond, Floor_ClickToFrame, &g_floorFps},
     {"Ours", Ours_FramesPerSecond, Ours_ClickToFrame, &g_oursFps},
     "frames per second, 1280x720",
     "click to painted frame, median"},
    {{"OwnWindowFloor", OwnWindowFramesPerSecond<WindowFloor>, OwnWindowClickToFrame<WindowFloor>,
      &g_windowFloorFps},
     {"OwnWindow", OwnWindowFramesPerSecond<OurOwnWindow>, OwnWindowClickToFrame<OurOwnWindow>, &g_windowFps},
     "own window: frames per second",
     "own window: click to painted frame"},
};

// ---- The comparison -------------------------------------------------------------

// Keeps each benchmark's counters (one entry per run of it) for the table after
// the run, and hands the frame rates to the click benchmarks that follow.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      Result& result = results_[run.run_name.function_name];
      if (run.error_occurred) {
        result.error = run.error_message;
      } else if (run.run_type == Run::RT_Iteration) {
        for (const auto& [name, counter] : run.counters) result.counters[name].push_back(counter.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
    for (const Path& path : kPaths) {
      for (const Side* side : {&path.floor, &path.ours}) {
        if (auto fps = Value(side->FramesName(), "fps")) *side->fps = fps;
      }
    }
  }

  void PrintComparison() const {
    std::printf("\n%-34s %12s %12s %13s  %-24s %s\n", "name", "engine", "floor", "engine/floor", "target", "met");
    for (const Path& path : kPaths) PrintRows(path);
    const Side& screencast = kPaths[0].ours;
    const Side& window = kPaths[1].ours;
    Against("", Value(window.FramesName(), "fps"), Value(screencast.FramesName(), "fps"), "fps");
    Against(", click", Value(window.ClicksName(), "latency_ms"), Value(screencast.ClicksName(), "latency_ms"), "ms");
    for (const auto& [name, result] : results_) {
      if (!result.error.empty()) std::printf("    %s skipped: %s\n", name.c_str(), result.error.c_str());
    }
    std::printf("frames: median of %d runs of %.0f s after %.0f s of warm-up; clicks: median of %d; "
                "the targets judge the engine's numbers (a click: two of its frame times); own window: frames "
                "and clicks seen as the display's damage reports on the page's window\n",
                kRepeats, Seconds(kInterval), Seconds(kWarmUp), kClicks);
  }

 private:
  struct Result {
    std::map<std::string, std::vector<double>> counters;  // one entry per run
    std::string error;
  };

  // The median of a counter over the benchmark's runs, when it ran without error.
  std::optional<double> Value(const std::string& name, const std::string& counter) const {
    auto it = results_.find(name);
    if (it == results_.end() || !it->second.error.empty()) return std::nullopt;
    auto found = it->second.counters.find(counter);
    if (found == it->second.counters.end() || found->second.empty()) return std::nullopt;
    return Median(found->second);
  }

  // A path's rows: its frame rate, and a click's time to the screen.
  void PrintRows(const Path& path) const {
    const auto floorFps = Value(path.floor.FramesName(), "fps");
    const auto oursFps = Value(path.ours.FramesName(), "fps");
    if (floorFps || oursFps) {
      Row(path.framesRow, oursFps, floorFps, " fps", ">= " + Number(kTargetFps, " fps"),
          oursFps ? std::optional<bool>(*oursFps >= kTargetFps) : std::nullopt);
    }
    const auto floorClick = Value(path.floor.ClicksName(), "latency_ms");
    const auto oursClick = Value(path.ours.ClicksName(), "latency_ms");
    if (floorClick || oursClick) {
      std::string target = "<= " + Number(kTargetClickFrames, " frame times");
      std::optional<bool> met;
      if (oursFps && oursClick) {
        const double limit = kTargetClickFrames * 1e3 / *oursFps;
        target = "<= " + Number(limit, " ms");
        met = *oursClick <= limit;
      }
      Row(path.clicksRow, oursClick, floorClick, " ms", target, met);
    }
  }

  // The own-window path's number against the screencast view's, when both ran.
  static void Against(const char* what, std::optional<double> window, std::optional<double> screencast,
                      const char* unit) {
    if (!window || !screencast) return;
    std::printf("own window against the screencast view%s: %.1f %s against %.1f %s (%.2fx)\n", what, *window, unit,
                *screencast, unit, *window / *screencast);
  }

  static std::string Number(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", value, unit);
    return text;
  }

  static void Row(const char* name, std::optional<double> ours, std::optional<double> floor, const char* unit,
                  const std::string& target, std::optional<bool> met) {
    std::string ratio = "-";
    if (ours && floor && *floor > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2fx", *ours / *floor);
      ratio = text;
    }
    std::printf("%-34s %12s %12s %13s  %-24s %s\n", name, ours ? Number(*ours, unit).c_str() : "-",
                floor ? Number(*floor, unit).c_str() : "-", ratio.c_str(), target.c_str(),
                met ? (*met ? "yes" : "no") : "-");
  }

  std::map<std::string, Result> results_;
};

void Register(const std::string& name, void (*run)(benchmark::State&), benchmark::TimeUnit unit) {
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1)->UseManualTime()->Unit(unit);
}

}  // namespace

int main(int argc, char** argv) {
  bench::PrepareDamageThreads();
  std::signal(SIGPIPE, SIG_IGN);  // a dead browser fails the write instead
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Before any window exists, the only time a back end can be installed.
  std::unique_ptr<runtime::WindowBackend> display = runtime::CreateGtkWindowBackend();
  if (!display) {
    std::fprintf(stderr, "frames_bench: no display (run it through bench/run.sh, or under xvfb-run)\n");
    return 1;
  }
  auto watch = std::make_unique<PaintWatch>(std::move(display));
  g_watch = watch.get();
  runtime::SetWindowBackend(std::move(watch));

  bench::EngineSetup engine;
  if (!bench::FindEngine("frames_bench", &engine)) return 1;
  g_executable = engine.executable;
  g_create = engine.create;
  // The one the engine picks when pages get windows of their own.
  if (auto windowed = engine::devtools::FindBrowserExecutable({}, engine::devtools::BrowserPreference::kWindowed);
      windowed && !engine::devtools::IsHeadlessShell(*windowed)) {
    g_windowedExecutable = *windowed;
  }
  std::printf("browser: %s\nwindows: %s\nloader:  %s\ndisplay: %s\n", g_executable.c_str(),
              g_windowedExecutable.empty() ? "(no full browser)" : g_windowedExecutable.c_str(), VUV_LOADER_PATH,
              gdk_display_get_name(gdk_display_get_default()));

  // Floor and ours take turns, so both see the machine in the same state (it
  // is shared); the frame rates first, as the clicks' frame times come from them.
  for (int run = 0; run < kRepeats; ++run) {
    for (const Path& path : kPaths) {
      for (const Side* side : {&path.floor, &path.ours}) Register(side->FramesName(), side->frames, benchmark::kSecond);
    }
  }
  for (const Path& path : kPaths) {
    for (const Side* side : {&path.floor, &path.ours}) {
      Register(side->ClicksName(), side->clicks, benchmark::kMillisecond);
    }
  }

  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintComparison();
  benchmark::Shutdown();
  FreeLibrary(engine.module);
  return 0;
}
