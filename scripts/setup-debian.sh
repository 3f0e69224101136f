#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: packages that are
# already installed are left alone, and apt-get update runs once per call only
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libgtk-3-dev libxdamage-dev libpng-dev libjpeg-dev libcpp-httplib-dev
  chromium-headless-shell chromium xvfb xauth libxtst-dev openbox x11-utils
  # cpack -G DEB: dpkg-shlibdeps, and file to find the binaries
  dpkg-dev file
  # the download benchmark's floor
  curl
  # printing: libcups for the engine, a private cupsd and pdftotext for its tests
  libcups2-dev cups-daemon poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages already installed"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "setup: installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done"
