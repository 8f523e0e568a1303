#!/usr/bin/env bash
# The program on a Wayland desktop: under a headless Weston of the test's own, with
# Qt's Wayland platform, against the simulator (motorway profile, so every total
# grows from the first sample).
#
#   bash tests/scripts/wayland_test.sh PROGRAM ECU_SIM
#   bash tests/scripts/wayland_test.sh --unsupported WHAT
#
# Checks: the window goes up as a Wayland toplevel titled Orlimax whose app id is
# the desktop entry's name (vimk, of vimk.desktop), the compositor configures it and
# the program draws into it; the program polls the simulator; SIGTERM ends it with
# 0, and the totals it saved at the end have grown from those it started with.
# The second form is how a tree configured without Wayland support (no Weston, or
# no Qt Wayland platform) registers the test: it is skipped (exit 77).
set -uo pipefail

if [[ "${1:-}" == --unsupported ]]; then
  echo "skipped: this tree was configured without Wayland support (missing: ${2:-?}; scripts/setup.sh run wayland installs it)"
  exit 77
fi
program=$(realpath -- "${1:?the program}")
ecu_sim=$(realpath -- "${2:?the simulator}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
entry_template=$source_dir/scripts/desktop/vimk.desktop.in

scratch=$(realpath -- "$(mktemp -d)")
weston_pid="" sim_pid="" vimk_pid=""
stop() {
  local pid=$1
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  if [[ -n "$vimk_pid" ]]; then kill -KILL "$vimk_pid" 2>/dev/null && wait "$vimk_pid" 2>/dev/null; fi
  stop "$sim_pid"
  stop "$weston_pid"
  rm -rf -- "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Fatal: what follows needs it.
give_up() {
  echo "FAIL: $*"
  for log in weston.log vimk.err sim.err; do
    [[ -s "$scratch/$log" ]] && { echo "--- $log (last lines)"; tail -n 20 "$scratch/$log"; }
  done
  exit 1
}
# wait_until SECONDS COMMAND...: true once the command succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

runtime=$scratch/run
mkdir -m 700 -- "$runtime"
socket=wayland-vimk-test

# The compositor: no outputs but a memory surface, no idle blanking, no user config.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
  --width=1024 --height=768 --idle-time=0 --no-config --log="$scratch/weston.log" \
  </dev/null >/dev/null 2>&1 &
weston_pid=$!
wait_until 30 test -S "$runtime/$socket" || give_up "Weston did not open its socket $runtime/$socket"

# The simulator prints its device name on its first line.
exec 3< <(exec "$ecu_sim" --profile motorway --journal "$scratch/journal" </dev/null 2>"$scratch/sim.err")
sim_pid=$!
read -r -t 30 device <&3 || give_up "the simulator did not start"

car=$scratch/car
mkdir -- "$car"
# Under a name of its own, so the app id cannot come from the file's name.
cp -- "$program" "$car/trip-computer"
# Start totals of a car that has driven before; the reals in C's form, as the
# program reads them in the C locale this test runs it in.
cat >"$car/vimk.ini" <<EOF
[Main]
COM=$device
[Total]
inj=1000
trip=100
time=2
[Trip]
inj=500
trip=50
time=1
[Tank]
inj=200
trip=20
time=0.5
EOF

# In a sanitized tree, LeakSanitizer finds allocations that Qt's Wayland platform
# leaves at the end in libwayland-client and in Mesa's EGL driver, which it loads to
# decide on window decorations; Mesa is built without frame pointers and unloaded
# by then, so no suppression can name it. The address and undefined-behaviour checks
# stay on; the program's own leaks are looked for by the offscreen tests.
sanitizer_env=()
if [[ -n "${ASAN_OPTIONS:-}" ]]; then sanitizer_env=(ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"); fi

# WAYLAND_DEBUG=client logs every request the program sends and every event it gets.
env -u DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORMTHEME -u SESSION_MANAGER "${sanitizer_env[@]}" \
  LANG=C LC_ALL=C HOME="$scratch" XDG_RUNTIME_DIR="$runtime" \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus" \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/no-system-bus" \
  "$car/trip-computer" </dev/null >"$scratch/vimk.out" 2>"$scratch/vimk.err" &
vimk_pid=$!

running() { kill -0 "$vimk_pid" 2>/dev/null; }
logged() { grep -qE "$1" "$scratch/vimk.err"; }
# The toplevel's role object, then its surface: the window counts as shown once the
# compositor has configured it and a buffer has been attached and committed.
toplevel_shown() {
  running || return 0
  logged ' -> xdg_toplevel@[0-9]+\.set_title\("Orlimax"\)' &&
    logged 'xdg_surface@[0-9]+\.configure\(' &&
    logged ' -> wl_surface@[0-9]+\.attach\(wl_buffer@'
}
wait_until 60 toplevel_shown
running || give_up "the program ended before its window was shown: $(tail -n 5 "$scratch/vimk.err")"
logged ' -> xdg_wm_base@[0-9]+\.get_xdg_surface' || give_up "no Wayland toplevel: Qt's Wayland platform was not used"
toplevel_shown || give_up "no window titled Orlimax was configured and drawn"

app_ids=$(grep -oE ' -> xdg_toplevel@[0-9]+\.set_app_id\("[^"]*"\)' "$scratch/vimk.err" | sed 's/.*set_app_id("\(.*\)")/\1/' | sort -u)
entry_id=$(basename -- "$entry_template" .desktop.in)
[[ "$app_ids" == "$entry_id" ]] ||
  fail "the window's app id is «$app_ids», not the desktop entry's name «$entry_id»"

journal_lines() { [[ -f "$scratch/journal" ]] && wc -l <"$scratch/journal" || echo 0; }
polled() { (($(journal_lines) >= 10)); }
wait_until 60 polled || fail "the program polled the simulator $(journal_lines) times in a minute"

kill -TERM "$vimk_pid"
wait_until 60 bash -c "! kill -0 $vimk_pid 2>/dev/null" || give_up "the program did not end on SIGTERM"
wait "$vimk_pid"
status=$?
vimk_pid=""
((status == 0)) || fail "the program ended with $status on SIGTERM: $(grep -v '^\[' "$scratch/vimk.err" | tail -n 5)"

# KEY's value in [SECTION] of the saved file.
saved() { sed -n "/^\[$1\]\r\?$/,/^\[/{s/^$2=\([^\r]*\)\r\?$/\1/p}" -- "$car/vimk.ini" | head -n 1; }
grew() { awk -v now="$1" -v was="$2" 'BEGIN { exit !(now + 0 > was + 0) }'; }
for row in "Total 1000 100 2" "Trip 500 50 1" "Tank 200 20 0.5"; do
  read -r section inj trip time <<<"$row"
  for pair in "inj $inj" "trip $trip" "time $time"; do
    read -r key was <<<"$pair"
    now=$(saved "$section" "$key")
    if [[ ! "$now" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
      fail "[$section] $key saved as «$now»"
    elif ! grew "$now" "$was"; then
      fail "[$section] $key did not grow from $was: $now"
    fi
  done
done

minimised=no
logged ' -> xdg_toplevel@[0-9]+\.set_minimized\(\)' && minimised=yes
echo "window: app id $app_ids; asked the compositor to minimise it: $minimised; polls: $(journal_lines)"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
