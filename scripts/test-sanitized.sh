#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, in build-asan/) and runs the unit, engine and e2e tests under them,
# so a memory error fails even where the normal build passes.
# Usage: scripts/test-sanitized.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUV_SANITIZE=ON
cmake --build build-asan
# Leak checking stays off until one known fault is fixed: an engine
# environment whose start is still pending when the program ends keeps a
# reference to itself, and so is never freed. Turn it on with detect_leaks=1.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
if [ $# -eq 0 ]; then set -- -L 'unit|engine|e2e'; fi
ctest --test-dir build-asan --output-on-failure --timeout 600 "$@"
