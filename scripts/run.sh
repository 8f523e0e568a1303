#!/usr/bin/env bash
# Builds the trip computer and runs it on this desktop against the bundled ECU
# simulator, which drives a town profile on a pseudo-terminal. Closing the
# window ends the simulator too. The window starts minimised, as an in-car
# program does: restore it from the task bar.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run  # the build and the program's libraries only
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target vimk ecu-sim vimk-ini-set

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: run this from a desktop session." >&2
  exit 1
fi

# The simulator prints its device name on its first line.
exec 3< <(exec build/ecu-sim --profile town </dev/null)
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
if ! read -r -t 10 device <&3; then
  echo "The ECU simulator did not start." >&2
  exit 1
fi
echo "ECU simulator on $device"

build/vimk-ini-set build/vimk.ini Main COM "$device"
build/vimk
