#!/usr/bin/env bash
# How often the program writes buffer.log, the packet log of the last link's init
# exchange, on a car PC's memory card: the program (offscreen) against the
# simulator for SECONDS (60 unless given) in three cases: a silent ECU (the
# adapter echoes, the ECU never answers: every attempt fails at the init), an ECU
# answering garbage (every answer carries a wrong checksum), and a healthy one.
# Every replace of the file is a rename onto the name buffer.log, counted with
# inotifywait (inotify-tools) on the program's folder; the folder starts without
# the file, so the run's first log is one write.
# BUILD=dir takes the programs from another build tree (default build);
# VIMK=path measures another build of the program the same way (to compare).
# Usage: bash bench/buffer_log_writes.sh [SECONDS [CASE...]]  (cases: silent garbage healthy)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD:-build}
command -v inotifywait >/dev/null || { echo "needs inotifywait (apt-get install inotify-tools)" >&2; exit 1; }

cmake --build "$build" -j "$(nproc)" --target vimk ecu-sim vimk-ini-set >/dev/null
vimk=${VIMK:-$build/vimk}

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One case: $1 its name, then the simulator's fault options.
run_case() {
  local name=$1
  shift
  local dir=$work/$name
  mkdir -p "$dir/car" "$dir/run"
  chmod 700 "$dir/run"

  exec 3< <(exec "$build/ecu-sim" --profile town --events "$dir/events.txt" "$@" </dev/null)
  local sim_pid=$!
  pids+=("$sim_pid")
  local device
  read -r -t 10 device <&3
  cp "$vimk" "$dir/car/vimk"
  "$build/vimk-ini-set" "$dir/car/vimk.ini" Main COM "$device"

  # Renames onto buffer.log (moved_to) and writes of any file there (close_write:
  # the temporary files), one line each.
  inotifywait -q -m -e moved_to -e close_write --format '%e %f' "$dir/car" >"$dir/inotify.txt" 2>/dev/null &
  local watch_pid=$!
  pids+=("$watch_pid")
  sleep 0.5  # the watch is set up

  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus" \
    "$dir/car/vimk" >/dev/null 2>&1 &
  local vimk_pid=$!
  pids+=("$vimk_pid")
  sleep "$seconds"
  kill "$vimk_pid" 2>/dev/null || true
  wait "$vimk_pid" 2>/dev/null || true  # its last link ends too and may log
  sleep 0.5
  kill "$watch_pid" 2>/dev/null || true
  kill "$sim_pid" 2>/dev/null || true

  local renames inits
  renames=$(grep -c '^MOVED_TO buffer\.log$' "$dir/inotify.txt" || true)
  inits=$(grep -c ' init$' "$dir/events.txt" || true)
  awk -v n="$name" -v r="$renames" -v i="$inits" -v s="$seconds" 'BEGIN {
      later = r > 0 ? r - 1 : 0
      printf "%-8s buffer.log written %d times in %d s and at the exit (%d after the first): %.0f rewrites an hour; %d init requests answered intact\n", n, r, s, later, later * 3600 / s, i
    }'
}

shift || true
cases=("$@")
((${#cases[@]})) || cases=(silent garbage healthy)
echo "program: $vimk, ${seconds} s per case"
for c in "${cases[@]}"; do
  case $c in
    silent) run_case silent --fault silence:0:86400000 ;;
    garbage) run_case garbage --fault badsum:0:86400000 ;;
    healthy) run_case healthy ;;
    *) echo "unknown case: $c" >&2; exit 2 ;;
  esac
done
