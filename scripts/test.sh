#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs every test.
# Without arguments it then also checks the Release build (build only) and
# runs the unit, engine and e2e tests again under the sanitizers.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit] (only the normal
# build's tests then)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ $# -gt 0 ]; then
  exec ctest --test-dir build --output-on-failure --timeout 300 "$@"
fi
ctest --test-dir build --output-on-failure --timeout 300
bash scripts/build-release.sh
bash scripts/test-sanitized.sh
