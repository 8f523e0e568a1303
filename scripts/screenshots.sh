#!/usr/bin/env bash
# Takes one picture of each page of the window into docs/: the program under
# Xvfb against the ECU simulator (town profile), after some seconds of driving.
# The Linux program gives docs/page-*.png; the Windows program, cross-built in
# build-win/ and run under Wine, gives docs/windows-page-*.png, and
# docs/windows-error-box.png, the box of a vimk.ini it cannot read, from a folder
# "Мои программы\vimk" in the Russian prefix.
#
#   screenshots.sh [all|linux|windows|windows-box]     all by default
#
# The Windows pictures take their trees from VIMK_BUILD_DIR (the simulator, default
# build) and VIMK_WIN_BUILD_DIR (default build-win); VIMK_JOBS limits the build.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case "$what" in
  all|linux|windows|windows-box) ;;
  *) echo "usage: $0 [all|linux|windows|windows-box]" >&2; exit 2 ;;
esac
jobs=${VIMK_JOBS:-$(nproc)}

linux_pictures() {
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$jobs" --target vimk ecu-sim vimk-ini-set

  source scripts/lib/desktop_session.sh
  trap cleanup_session EXIT
  start_xvfb
  start_simulator
  export LANG=ru_RU.UTF-8
  start_program
  sleep 8

  mkdir -p docs
  local page=0 name
  for name in readouts table gauges; do
    show_page "$page"
    import -window "$window" "docs/page-$name.png"
    echo "docs/page-$name.png"
    page=$((page + 1))
  done
}

windows_trees() {
  linux_build=${VIMK_BUILD_DIR:-build}
  win_build=${VIMK_WIN_BUILD_DIR:-build-win}
  cmake -S . -B "$linux_build" -G Ninja >/dev/null
  cmake --build "$linux_build" -j "$jobs" --target ecu-sim
  cmake -S . -B "$win_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
  cmake --build "$win_build" -j "$jobs" --target vimk vimk-window
}

windows_pictures() {
  windows_trees
  source scripts/lib/wine_session.sh
  trap cleanup_wine_session EXIT
  start_wine_session
  start_wine_program
  sleep 8

  mkdir -p docs
  local page=0 name
  for name in readouts table gauges; do
    show_wine_page "$page"
    take_wine_picture "docs/windows-page-$name.png"
    echo "docs/windows-page-$name.png"
    page=$((page + 1))
  done
}

windows_box_picture() {
  windows_trees
  source scripts/lib/wine_session.sh
  trap cleanup_wine_session EXIT
  start_wine_session
  start_wine_box_program
  mkdir -p docs
  take_wine_rect_picture docs/windows-error-box.png "$wine_box_rect"
  echo "docs/windows-error-box.png: $wine_box_text"
}

if [[ "$what" == linux ]]; then bash scripts/setup.sh run pictures; else bash scripts/setup.sh run pictures windows; fi
# Each in a subshell of its own: its session ends with it.
case "$what" in
  all|linux) (linux_pictures) ;;&
  all|windows) (windows_pictures) ;;&
  all|windows-box) (windows_box_picture) ;;
esac
