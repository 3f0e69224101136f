#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs the program.
# Arguments are passed to the program (see --help). Without a display the
# program runs headless with --until-loaded: it shows the start address, prints
# the outcome and exits (0 when the page loaded, 1 when it did not).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target vuv-browser
args=("$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  case " $* " in
    *" --until-loaded "* | *" --help "* | *" -h "*) ;;
    *) args+=(--until-loaded) ;;
  esac
fi
exec ./build/app/vuv-browser "${args[@]}"
