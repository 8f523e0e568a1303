#!/usr/bin/env bash
# The running program's cost against the ECU simulator: for each page (readouts,
# gauges) CPU time as a share of one core, from its threads' run time
# (bench/lib/thread_time.sh), and the peak resident memory over a run (60 s
# unless given), then the time from start to the first tick.
# Runs under Xvfb. VIMK=path measures another build of the program the same way.
# Usage: bash bench/program_cost.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set first_tick_probe >/dev/null

source scripts/lib/desktop_session.sh
trap cleanup_session EXIT
start_xvfb
start_simulator
[[ -n "${VIMK:-}" ]] && cp "$VIMK" "$session_dir/vimk"

source bench/lib/thread_time.sh

measure_page() {  # $1: page name, $2: page number
  start_program
  sleep 2
  show_page "$2"
  local before after hwm
  before=$(process_run_ns "$vimk_pid")
  sleep "$seconds"
  after=$(process_run_ns "$vimk_pid")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$vimk_pid/status")
  stop_program
  awk -v p="$1" -v t=$((after - before)) -v s="$seconds" -v kb="$hwm" \
    'BEGIN { printf "%-9s CPU %.2f %% of one core over %d s, peak resident %.1f MB\n", p, t / s / 1e7, s, kb / 1024 }'
}

measure_page readouts 0
measure_page gauges 2

kill "$sim_pid" 2>/dev/null || true
sim_pid=""
build/bench/first_tick_probe "$session_dir" 5
