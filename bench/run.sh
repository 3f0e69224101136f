#!/usr/bin/env bash
# Builds and runs the engine benchmarks against the installed browser and
# prints, at the end of each, every operation through the engine next to the
# least raw DevTools client's, and their ratio.
#
# engine_bench: the protocol's round trips (start, evaluate, navigate).
# frames_bench: the view on a display (frames per second, a click's time to
# the screen); without DISPLAY it runs on a private Xvfb server.
#
# Usage: bench/run.sh [engine_bench arguments, e.g. --benchmark_filter=Start]
#   VUV_BENCH=engine or VUV_BENCH=frames runs only that one (default: both);
#   FRAMES_BENCH_ARGS holds frames_bench's own arguments.
# The build goes to build-bench/ under the repository (BUILD_DIR overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
build="${BUILD_DIR:-build-bench}"
which="${VUV_BENCH:-all}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_BUILD_BENCH=ON
cmake --build "$build" --target engine_bench frames_bench engine_loader

if [ "$which" != frames ]; then
  "$build/bench/engine_bench" "$@"
fi

if [ "$which" != engine ]; then
  read -r -a frames_args <<<"${FRAMES_BENCH_ARGS:-}"
  # The view paints only on a display, and the clicks come as the display's
  # button presses: GDK reads those (plain X events) only with core device
  # events. No accessibility bus to answer late.
  export GDK_BACKEND=x11 GDK_CORE_DEVICE_EVENTS=1 NO_AT_BRIDGE=1
  unset VUV_HEADLESS
  if [ -n "${DISPLAY:-}" ]; then
    "$build/bench/frames_bench" "${frames_args[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/frames_bench" "${frames_args[@]}"
  fi
fi
