#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need,
# only those that are missing. Quiet and fast when everything is present.
set -euo pipefail

packages=(
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fontconfig
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  dbus libdbus-1-dev xvfb xauth x11-utils xdotool imagemagick
  desktop-file-utils
  # The Windows build, cross-compiled and tested under Wine (no display needed;
  # the tests of the front-end's COM side start an Xvfb of their own).
  g++-mingw-w64-x86-64-posix googletest wine wine64
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
