#!/usr/bin/env bash
# The Windows program's cost under Wine against the ECU simulator (town profile),
# the figure bench/program_cost.sh gives for the Linux program: for each page
# (readouts, gauges) the CPU time of the vimk.exe process as a share of one core
# over a run (60 s unless given), from its threads' run time (bench/lib/thread_time.sh), its peak resident memory and its anonymous
# resident memory at the end, and the wineserver's CPU time over the same run.
#
#   bash bench/win32/program_cost_wine.sh [SECONDS]
#
# Builds nothing: takes the simulator from VIMK_BUILD_DIR (default build) and
# vimk.exe and vimk-window.exe from VIMK_WIN_BUILD_DIR (default build-win) as they
# are. A Wine session of its own (X server, prefix) is made and removed after.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

linux_build=${VIMK_BUILD_DIR:-build}
win_build=${VIMK_WIN_BUILD_DIR:-build-win}
for file in "$linux_build/ecu-sim" "$win_build/vimk.exe" "$win_build/vimk-window.exe"; do
  [[ -f "$file" ]] || { echo "program_cost_wine.sh: no $file" >&2; exit 1; }
done

source scripts/lib/wine_session.sh
trap cleanup_wine_session EXIT
start_wine_session

source bench/lib/thread_time.sh
cpu_ticks() { process_run_ns "$1"; }
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

measure_page() {  # $1: page name, $2: page number
  start_wine_program
  sleep 2
  show_wine_page "$2"
  local program server
  program=$(wine_session_pid 'vimk\.exe') || { echo "No vimk.exe process in the session." >&2; return 1; }
  server=$(wine_session_pid 'wineserver(64)?') || { echo "No wineserver in the session." >&2; return 1; }
  local before server_before after server_after hwm anon
  before=$(cpu_ticks "$program")
  server_before=$(cpu_ticks "$server")
  sleep "$seconds"
  [[ -d "/proc/$program" ]] || { echo "vimk.exe ended during the run." >&2; return 1; }
  after=$(cpu_ticks "$program")
  server_after=$(cpu_ticks "$server")
  hwm=$(status_kb "$program" VmHWM)
  anon=$(status_kb "$program" RssAnon)
  stop_wine_program
  awk -v p="$1" -v t=$((after - before)) -v ts=$((server_after - server_before)) \
    -v hz=1e9 -v s="$seconds" -v kb="$hwm" -v anon="$anon" 'BEGIN {
      printf "%-9s vimk.exe   CPU %.2f %% of one core over %d s, peak resident %.1f MB, RssAnon at the end %.1f MB\n",
        p, 100 * t / hz / s, s, kb / 1024, anon / 1024
      printf "%-9s wineserver CPU %.2f %% of one core over the same %d s (it does the program'"'"'s waits, messages and port calls on its behalf, and serves the session'"'"'s other Wine processes); both %.2f %%\n",
        "", 100 * ts / hz / s, s, 100 * (t + ts) / hz / s
    }'
}

measure_page readouts 0
measure_page gauges 2
