#!/usr/bin/env bash
# Builds and runs the engine benchmarks against the installed browser and
# prints, at the end of each, every operation through the engine next to the
# least raw DevTools client's, and their ratio.
#
# engine_bench: the protocol's round trips (start, evaluate, navigate; the
# evaluation also against a floor whose page is set up as the engine sets one
# up), and the memory the browser's processes keep per script over 100,000
# scripts; and one page laid out as PDF (to a new file, to a stream) and
# drawn as PNG, against the floor reading the PDF and picture inline.
# control_bench: a script's round trip through the control and its back end
# (ExecuteJavaScript and ExecuteJavaScriptSync), and a message the page posts
# until the control's OnWebMessageReceived runs, against the same floor (the
# message read raw as the binding's event), and a 200 MB download through the
# control against curl fetching it from the same loopback server.
# virtual_hosts_bench: a 50 MB file the page fetches from a virtual host
# mapping against the same file from a loopback HTTP server.
# frames_bench: the view on a display (frames per second, a click's time to
# the screen), for frames taken from the browser's screencast and for pages
# drawing into windows of their own (the engine's way on X11, counted as the
# display's damage reports); without DISPLAY it runs on a private Xvfb server.
#
# Usage: bench/run.sh [engine_bench arguments, e.g. --benchmark_filter=Start]
#   VUV_BENCH=engine runs only engine_bench, VUV_BENCH=control only
#   control_bench, VUV_BENCH=vhosts only virtual_hosts_bench, VUV_BENCH=frames only the
#   screencast view's benchmarks, VUV_BENCH=windows only the own-window ones
#   (default: all); FRAMES_BENCH_ARGS holds frames_bench's own arguments (a
#   --benchmark_filter there wins over the one VUV_BENCH picks).
# The build goes to build-bench/ under the repository (BUILD_DIR overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
which="${VUV_BENCH:-all}"
case "$which" in
  all | engine | control | vhosts | frames | windows) ;;
  *)
    echo "bench/run.sh: VUV_BENCH is engine, control, vhosts, frames or windows (or unset for all), not '$which'" >&2
    exit 2
    ;;
esac
bash scripts/setup-debian.sh
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_BUILD_BENCH=ON
cmake --build "$build" --target engine_bench control_bench virtual_hosts_bench frames_bench engine_loader

if [ "$which" = all ] || [ "$which" = engine ]; then
  "$build/bench/engine_bench" "$@"
fi

if [ "$which" = all ] || [ "$which" = control ]; then
  "$build/bench/control_bench"
fi

if [ "$which" = all ] || [ "$which" = vhosts ]; then
  "$build/bench/virtual_hosts_bench"
fi

if [ "$which" != engine ] && [ "$which" != control ] && [ "$which" != vhosts ]; then
  frames_args=()
  case "$which" in
    frames) frames_args+=("--benchmark_filter=^(Floor|Ours)_") ;;
    windows) frames_args+=("--benchmark_filter=^OwnWindow") ;;
  esac
  read -r -a extra_args <<<"${FRAMES_BENCH_ARGS:-}"
  frames_args+=("${extra_args[@]}")
  # The view paints only on a display, and the clicks come as the display's
  # button presses: GDK reads those (plain X events) only with core device
  # events. No accessibility bus to answer late.
  export GDK_BACKEND=x11 GDK_CORE_DEVICE_EVENTS=1 NO_AT_BRIDGE=1
  # Each benchmark asks for the frame path it measures.
  unset VUV_HEADLESS VUV_BROWSER_WINDOWS
  if [ -n "${DISPLAY:-}" ]; then
    "$build/bench/frames_bench" "${frames_args[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/frames_bench" "${frames_args[@]}"
  fi
fi
