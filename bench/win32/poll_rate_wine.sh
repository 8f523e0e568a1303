#!/usr/bin/env bash
# The Windows build's poll rate under Wine against the Linux ECU simulator, as a
# share of the line limit at 4800 baud:
#
#   bench/win32/poll_rate_wine.sh [WINDOWS_TREE [ECU_SIM [SECONDS]]]
#
# WINDOWS_TREE is the cross build (default build-win), ECU_SIM the Linux build's
# simulator (default build/ecu-sim), SECONDS the time measured (default 10). A Wine
# session of its own is made under WINDOWS_TREE/bench/win32/wine and removed after.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:-$top/build-win}" && pwd)
sim=$(realpath "${2:-$top/build/ecu-sim}")
program=$tree/bench/win32/poll_rate_wine.exe
[[ -f $program ]] || { echo "poll_rate_wine.sh: no $program (ninja -C $tree poll_rate_wine)" >&2; exit 1; }
dir=$tree/bench/win32/wine
exec "$top/tests/support/wine_env.sh" with "$dir" - \
    "$top/tests/ecu/with_ecu_sim.sh" "$dir" "$sim" --profile town --response-ms 25 --baud 4800 -- \
    "$program" ${3:+"$3"}
