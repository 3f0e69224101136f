#!/usr/bin/env bash
# Builds and runs the engine benchmarks against the installed browser and
# prints, at the end, each operation's time through the engine next to the
# least raw DevTools client's, and their ratio.
#
# Usage: bench/run.sh [engine_bench arguments, e.g. --benchmark_filter=Start]
# The build goes to build-bench/ under the repository (BUILD_DIR overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_BUILD_BENCH=ON
cmake --build "$build" --target engine_bench engine_loader
"$build/bench/engine_bench" "$@"
