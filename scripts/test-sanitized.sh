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
# Leaks count as failures; only the caches of the libraries named in the
# suppression file are left to them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
if [ $# -eq 0 ]; then set -- -L 'unit|engine|e2e'; fi
ctest --test-dir build-asan --output-on-failure --timeout 600 "$@"
