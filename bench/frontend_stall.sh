#!/usr/bin/env bash
# What the front-end costs the running program: the poll rate and the interval of
# the periodic saves, with the program on a private session bus in three cases: no
# front-end on the bus, the fake front-end answering each call after 150 ms, and the
# fake front-end never answering. The export runs on a thread of its own, so the
# three should not differ: a poll about every 140 ms and a save every 61 s.
#
# Each case runs the program (offscreen) for SECONDS (130 unless given) against the
# simulator (town profile); the simulator's journal gives the polls, and the
# modification time of vimk.ini, looked at every 50 ms, gives the saves.
# BUILD=dir takes the programs from another build tree (default build);
# VIMK=path measures another build of the program the same way (to compare).
# Usage: bash bench/frontend_stall.sh [SECONDS [CASE...]]  (cases: none slow silent)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-130}
build=${BUILD:-build}

cmake --build "$build" -j "$(nproc)" --target vimk ecu-sim vimk-ini-set fake_frontend >/dev/null
vimk=${VIMK:-$build/vimk}
fake_frontend=$build/tests/frontend/fake_frontend

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A dbus-daemon of our own; sets bus_pid and bus_address.
start_bus() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <!-- As on a desktop's session bus: the daemon's own default, 128 calls awaiting
       their answer per connection, would make a silent front-end refuse every call
       at once after the 128th. -->
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
EOF
  exec 4< <(exec dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address 2>/dev/null)
  bus_pid=$!
  pids+=("$bus_pid")
  read -r -t 10 bus_address <&4
}

# One case: $1 its name, then the fake front-end's options ("none": no front-end).
run_case() {
  local name=$1
  shift
  local dir=$work/$name
  mkdir -p "$dir/car" "$dir/run"
  chmod 700 "$dir/run"
  start_bus "$dir/bus"

  local frontend_pid=""
  if [[ "${1:-}" != none ]]; then
    exec 5< <(DBUS_SESSION_BUS_ADDRESS=$bus_address exec "$fake_frontend" --record "$dir/record.txt" "$@")
    frontend_pid=$!
    pids+=("$frontend_pid")
    local ready=""
    read -r -t 30 ready <&5 || true
    [[ "$ready" == ready ]] || { echo "$name: the fake front-end did not start" >&2; return 1; }
  fi

  exec 3< <(exec "$build/ecu-sim" --profile town --journal "$dir/journal.txt" </dev/null)
  local sim_pid=$!
  pids+=("$sim_pid")
  local device
  read -r -t 10 device <&3
  cp "$vimk" "$dir/car/vimk"
  "$build/vimk-ini-set" "$dir/car/vimk.ini" Main COM "$device"

  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run" \
    DBUS_SESSION_BUS_ADDRESS="$bus_address" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus" \
    "$dir/car/vimk" >/dev/null 2>&1 &
  local vimk_pid=$!
  pids+=("$vimk_pid")
  local start_ms
  start_ms=$(date +%s%3N)

  # The saves: every change of vimk.ini's modification time while the program runs.
  local last mtime saves=()
  last=$(stat -c %.3Y "$dir/car/vimk.ini")
  local end_ms=$((start_ms + seconds * 1000))
  while (($(date +%s%3N) < end_ms)); do
    mtime=$(stat -c %.3Y "$dir/car/vimk.ini" 2>/dev/null || echo "$last")
    if [[ "$mtime" != "$last" ]]; then
      saves+=("$(awk -v m="$mtime" -v s="$start_ms" 'BEGIN { printf "%.1f", m - s / 1000 }')")
      last=$mtime
    fi
    sleep 0.05
  done
  kill "$vimk_pid" 2>/dev/null || true
  wait "$vimk_pid" 2>/dev/null || true
  kill "$sim_pid" 2>/dev/null || true
  [[ -n "$frontend_pid" ]] && kill "$frontend_pid" 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true

  local commands=0
  [[ -f "$dir/record.txt" ]] && commands=$(wc -l <"$dir/record.txt")
  # Polls: the journal's answered read requests, their rate and the longest gap.
  awk -v name="$name" -v s="$seconds" -v c="$commands" '
    { t[NR] = $1 }
    END {
      gap = 0
      for (i = 2; i <= NR; i++) if (t[i] - t[i - 1] > gap) gap = t[i] - t[i - 1]
      span = 0; rate = 0; every = 0
      if (NR > 1) { span = (t[NR] - t[1]) / 1000; every = 1000 * span / (NR - 1) }
      if (span > 0) rate = (NR - 1) / span
      printf "%-10s %5d polls in %d s: %.2f polls/s, one every %.0f ms, longest gap %.0f ms; %d commands reached the front-end\n", name, NR, s, rate, every, gap, c
    }' "$dir/journal.txt"
  if ((${#saves[@]} == 0)); then
    echo "           no periodic save"
  else
    local previous=0 save intervals=()
    for save in "${saves[@]}"; do
      intervals+=("$(awk -v a="$save" -v b="$previous" 'BEGIN { printf "%.1f", a - b }')")
      previous=$save
    done
    echo "           saves at ${saves[*]} s after the start; intervals ${intervals[*]} s (the first from the start)"
  fi
}

shift || true
cases=("$@")
((${#cases[@]})) || cases=(none slow silent)
echo "program: $vimk, ${seconds} s per case"
for c in "${cases[@]}"; do
  case $c in
    none) run_case none none ;;
    slow) run_case slow --delay-ms 150 ;;
    silent) run_case silent --no-reply ;;
    *) echo "unknown case: $c" >&2; exit 2 ;;
  esac
done
