#!/usr/bin/env bash
# Builds the product as packagers and embedding programs do (Release, -O3,
# warnings as errors) in build-release/, without tests or benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUV_BUILD_TESTS=OFF
cmake --build build-release
