#!/usr/bin/env bash
# Takes one picture of each page of the window into docs/: the program under
# Xvfb against the ECU simulator (town profile), after some seconds of driving.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set

work=$(mktemp -d)
cleanup() {
  [[ -n "${vimk_pid:-}" ]] && kill "$vimk_pid" 2>/dev/null || true
  [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cp build/vimk "$work/vimk"
exec 3< <(exec build/ecu-sim --profile town </dev/null)
sim_pid=$!
read -r -t 10 device <&3
build/vimk-ini-set "$work/vimk.ini" Main COM "$device"

LANG=ru_RU.UTF-8 "$work/vimk" &
vimk_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Orlimax$' 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "The window did not appear." >&2; exit 1; }
# No window manager runs here: mapping the window restores it from its minimised start.
xdotool windowmap "$window" windowactivate --sync "$window" 2>/dev/null || xdotool windowmap "$window"
sleep 8

mkdir -p docs
shoot() {
  import -window "$window" "docs/$1.png"
  echo "docs/$1.png"
}
shoot page-readouts
xdotool key --window "$window" ctrl+Tab
sleep 2
shoot page-table
xdotool key --window "$window" ctrl+Tab
sleep 2
shoot page-gauges
