#!/usr/bin/env bash
# The running program's cost against its two floors, side by side in one run:
#   the program (readouts page unless PAGE says otherwise) against a simulator;
#   the conversation floor, build/bench/reference_poller, the same exchange at the
#     same rate against a second simulator of the same profile (one sleep per
#     answer, one read), at the reader's real-time priority where it is granted;
#   the widgets' floor, build/bench/reference_window, eleven labels with palettes
#     whose texts change every 250 ms.
# All three run at once for SECONDS (25 unless given) after a 3 s start, RUNS
# times (3 unless given), for each front-end case named (default: none):
#   none       a private session bus with no front-end on it
#   answering  the fake front-end answering every call at once
#   slow       the fake front-end answering each call after 150 ms
#   silent     the fake front-end never answering
# Each one's CPU is its threads' run time (bench/lib/thread_time.sh); for the
# program also per thread, with wake-ups (context switches) a second, and the
# polls a second of both simulators' journals. The ratios are the program to
# both floors together, its main thread to the widgets' floor and its reader
# thread to the conversation floor, and the wake-ups per exchange of the reader
# and of the conversation floor (whose one read comes short whenever the
# simulator's answer is late, and then waits for the rest). The machine is
# shared: compare the ratios.
#
# Offscreen (QT_QPA_PLATFORM=offscreen) on the readouts page; PAGE=1 (table) or
# PAGE=2 (gauges) runs the program and the window on a private Xvfb instead and
# clicks the page's tab. VIMK=path measures another build of the program.
# Usage: bash bench/cost_vs_floors.sh [SECONDS [RUNS [CASE...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
runs=${2:-3}
shift 2 || shift $# || true
cases=("$@")
((${#cases[@]})) || cases=(none)
page=${PAGE:-0}

cmake --build build -j 4 --target vimk ecu-sim vimk-ini-set fake_frontend reference_poller \
  reference_window >/dev/null
vimk=${VIMK:-build/vimk}
source bench/lib/thread_time.sh

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ((page != 0)); then
  Xvfb_display=:$((90 + RANDOM % 400))
  Xvfb "$Xvfb_display" -screen 0 1024x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=("$!")
  export DISPLAY=$Xvfb_display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  qpa=xcb
else
  qpa=offscreen
fi

# A dbus-daemon of our own in $1; sets bus_address.
start_bus() {
  cat >"$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$1/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
CONF
  exec 4< <(exec dbus-daemon --config-file="$1/bus.conf" --nofork --print-address 2>/dev/null)
  pids+=("$!")
  read -r -t 10 bus_address <&4
}

# A simulator on the town profile with its journal $1; sets device.
start_sim() {
  exec 3< <(exec build/ecu-sim --profile town --journal "$1" </dev/null)
  pids+=("$!")
  read -r -t 10 device <&3
}

polls_per_s() {  # journal, from ms, to ms
  awk -v a="$2" -v b="$3" '$1 >= a && $1 < b { n++ } END { printf "%.2f", n / ((b - a) / 1000) }' "$1"
}

# One run of one case; the journals' clocks start with the simulators, about when
# sim_start_ms is taken.
# The reader's line of a thread report ("name cpu% wake-ups/s"): a thread named
# reader, else the busiest of the unnamed ones (they carry the program's name; the
# others of them are idle helpers).
reader_thread() {
  awk '$1 == "reader" { print $2, $3; found = 1; exit }
       $1 != "all" && $1 != "main" && $1 != "frontend-export" && ($3 + 0 > best + 0 || line == "") { best = $3; line = $2 " " $3 }
       END { if (!found && line != "") print line }'
}

run_one() {  # $1 case name, $2 run number
  local name=$1 dir=$work/$1.$2
  mkdir -p "$dir/car" "$dir/run"
  chmod 700 "$dir/run"
  start_bus "$dir"
  case $name in
    none) ;;
    answering | slow | silent)
      local opts=()
      [[ $name == slow ]] && opts=(--delay-ms 150)
      [[ $name == silent ]] && opts=(--no-reply)
      exec 5< <(DBUS_SESSION_BUS_ADDRESS=$bus_address exec build/tests/frontend/fake_frontend "${opts[@]}")
      pids+=("$!")
      local ready=""
      read -r -t 30 ready <&5 || true
      [[ $ready == ready ]] || { echo "the fake front-end did not start" >&2; return 1; }
      ;;
    *) echo "unknown case: $name" >&2; return 2 ;;
  esac

  local sim_start_ms
  sim_start_ms=$(date +%s%3N)
  start_sim "$dir/program.journal"
  local program_device=$device
  start_sim "$dir/poller.journal"
  local poller_device=$device

  cp "$vimk" "$dir/car/vimk"
  build/vimk-ini-set "$dir/car/vimk.ini" Main COM "$program_device"
  QT_QPA_PLATFORM=$qpa XDG_RUNTIME_DIR="$dir/run" DBUS_SESSION_BUS_ADDRESS="$bus_address" \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus" "$dir/car/vimk" >/dev/null 2>&1 &
  local vimk_pid=$!
  pids+=("$vimk_pid")
  build/bench/reference_poller "$poller_device" 2>/dev/null &
  local poller_pid=$!
  pids+=("$poller_pid")
  QT_QPA_PLATFORM=$qpa build/bench/reference_window 2>/dev/null &
  local window_pid=$!
  pids+=("$window_pid")

  sleep 2
  if ((page != 0)); then
    local window=""
    for _ in $(seq 50); do
      window=$(xdotool search --name '^Orlimax$' 2>/dev/null | head -n 1 || true)
      [[ -n $window ]] && break
      sleep 0.1
    done
    local x=(48 148 250)
    xdotool mousemove --window "$window" "${x[$page]}" 16 click 1
  fi
  sleep 1

  local p0 r0 w0 p1 r1 w1 t0 t1
  t0=$(($(date +%s%3N) - sim_start_ms))
  p0=$(thread_snapshot "$vimk_pid"); r0=$(thread_snapshot "$poller_pid"); w0=$(thread_snapshot "$window_pid")
  sleep "$seconds"
  p1=$(thread_snapshot "$vimk_pid"); r1=$(thread_snapshot "$poller_pid"); w1=$(thread_snapshot "$window_pid")
  t1=$(($(date +%s%3N) - sim_start_ms))
  kill "$vimk_pid" "$poller_pid" "$window_pid" 2>/dev/null || true
  wait "$vimk_pid" "$poller_pid" "$window_pid" 2>/dev/null || true

  local prog poll win
  prog=$(thread_report "$p0" "$p1" "$seconds")
  poll=$(thread_report "$r0" "$r1" "$seconds" | awk '$1 == "all"')
  win=$(thread_report "$w0" "$w1" "$seconds" | awk '$1 == "all"')
  local prog_polls poller_polls
  prog_polls=$(polls_per_s "$dir/program.journal" "$t0" "$t1")
  poller_polls=$(polls_per_s "$dir/poller.journal" "$t0" "$t1")

  echo "run $2, front-end $name, page $page, ${seconds} s:"
  echo "$prog" | awk '$1 != "all" { printf "  program thread %-14s %6.3f %%  %6.1f wake-ups/s\n", $1, $2, $3 }'
  awk -v prog="$(echo "$prog" | awk '$1 == "all"')" -v poll="$poll" -v win="$win" \
      -v pp="$prog_polls" -v rp="$poller_polls" -v reader="$(echo "$prog" | reader_thread)" \
      -v main="$(echo "$prog" | awk '$1 == "main" { print $2, $3 }')" '
    BEGIN {
      split(prog, a, " "); split(poll, b, " "); split(win, c, " ")
      split(reader, r, " "); split(main, m, " ")
      printf "  program            %6.3f %%  %6.1f wake-ups/s  %s polls/s\n", a[2], a[3], pp
      printf "  conversation floor %6.3f %%  %6.1f wake-ups/s  %s polls/s\n", b[2], b[3], rp
      printf "  widgets floor      %6.3f %%  %6.1f wake-ups/s\n", c[2], c[3]
      printf "  ratio program / both floors %.2f; main / widgets floor %.2f; reader / conversation floor %.2f",
             a[2] / (b[2] + c[2]), m[1] / c[2], r[1] / b[2]
      if (pp > 0) printf "; reader wake-ups per exchange %.2f", r[2] / pp
      if (rp > 0) printf " (the floor %.2f)", b[3] / rp
      printf "\n"
    }'
}

for ((run = 1; run <= runs; run++)); do
  for c in "${cases[@]}"; do
    run_one "$c" "$run"
    # This case's bus, simulators and front-end.
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
  done
done
