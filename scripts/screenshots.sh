#!/usr/bin/env bash
# Takes one picture of each page of the window into docs/: the program under
# Xvfb against the ECU simulator (town profile), after some seconds of driving.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set

source scripts/lib/desktop_session.sh
trap cleanup_session EXIT
start_xvfb
start_simulator
export LANG=ru_RU.UTF-8
start_program
sleep 8

mkdir -p docs
page=0
for name in readouts table gauges; do
  show_page "$page"
  import -window "$window" "docs/page-$name.png"
  echo "docs/page-$name.png"
  page=$((page + 1))
done
