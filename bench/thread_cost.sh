#!/usr/bin/env bash
# Where the running program's time goes, thread by thread: CPU time (the run
# time of /proc/PID/task/*/schedstat), wake-ups (its context switches, voluntary
# and not, from .../status, as bench/lib/thread_time.sh counts them) and its read
# and write calls (.../io), over SECONDS (30 unless given) on one page
# (0 readouts, 1 table, 2 gauges). Runs under Xvfb against the ECU simulator.
# VIMK=path measures another build of the program the same way (to compare).
# Usage: bash bench/thread_cost.sh [SECONDS] [PAGE]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
page=${2:-0}

cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set >/dev/null

source scripts/lib/desktop_session.sh
trap cleanup_session EXIT
start_xvfb
start_simulator
[[ -n "${VIMK:-}" ]] && cp "$VIMK" "$session_dir/vimk"
start_program
sleep 2
show_page "$page"
sleep 3

source bench/lib/thread_time.sh
# One line per thread: id, name, CPU ns, wake-ups, read calls, write calls. The
# main thread is the one whose id is the process's; the reader threads share its name.
snapshot() {
  local tid name ns sw
  while read -r tid name ns sw; do
    echo "$tid $name $ns $sw $(awk '/^syscr/ {r = $2} /^syscw/ {w = $2} END {print r, w}' "/proc/$vimk_pid/task/$tid/io")"
  done < <(thread_snapshot "$vimk_pid") | sort
}
before=$(snapshot)
sleep "$seconds"
after=$(snapshot)
stop_program

join <(echo "$before") <(echo "$after") | awk -v s="$seconds" '
  BEGIN { printf "%-16s %9s %8s %9s %9s %9s\n", "thread", "CPU ms", "% core", "wakes/s", "reads/s", "writes/s" }
  { cpu = ($8 - $3) / 1e6; total += cpu
    printf "%-16s %9.1f %8.2f %9.1f %9.1f %9.1f\n", $2, cpu, cpu / s / 10, ($9 - $4) / s, ($10 - $5) / s, ($11 - $6) / s }
  END { printf "%-16s %9.1f %8.2f\n", "whole program", total, total / s / 10 }'
