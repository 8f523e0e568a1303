#!/usr/bin/env bash
# The running program's cost against the ECU simulator: for each page (readouts,
# gauges) CPU time as a share of one core over 60 s and the peak resident memory,
# then the time from start to the first tick. Runs under Xvfb.
# Usage: bash bench/program_cost.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set first_tick_probe >/dev/null

work=$(mktemp -d)
cleanup() {
  [[ -n "${vimk_pid:-}" ]] && kill "$vimk_pid" 2>/dev/null || true
  [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((190 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cp build/vimk "$work/vimk"
exec 3< <(exec build/ecu-sim --profile town </dev/null)
sim_pid=$!
read -r -t 10 device <&3
build/vimk-ini-set "$work/vimk.ini" Main COM "$device"

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure_page() {  # $1: page name, $2: number of ctrl+Tab presses from the first page
  "$work/vimk" &
  vimk_pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Orlimax$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  xdotool windowmap "$window" 2>/dev/null || true
  sleep 2
  for _ in $(seq "$2"); do xdotool key --window "$window" ctrl+Tab; sleep 0.3; done
  local before after
  before=$(cpu_ticks "$vimk_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$vimk_pid")
  local hwm
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$vimk_pid/status")
  kill "$vimk_pid"
  wait "$vimk_pid" 2>/dev/null || true
  vimk_pid=""
  awk -v p="$1" -v t=$((after - before)) -v hz="$clk_tck" -v s="$seconds" -v kb="$hwm" \
    'BEGIN { printf "%-9s CPU %.2f %% of one core over %d s, peak resident %.1f MB\n", p, 100 * t / hz / s, s, kb / 1024 }'
}

measure_page readouts 0
measure_page gauges 2

kill "$sim_pid" 2>/dev/null || true
sim_pid=""
build/bench/first_tick_probe "$work" 5
