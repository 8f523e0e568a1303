#!/usr/bin/env bash
# Runs one Windows program of the link under Wine against the Linux ECU simulator:
#
#   with_ecu_sim.sh WINE_DIR ECU_SIM [SIM_OPTION]... -- PROGRAM [ARG]...
#
# WINE_DIR is a session of tests/support/wine_env.sh (`up` made it). The simulator
# serves a pseudo-terminal behind the link WINE_DIR/ttyECU, which stays in place
# across an unplug and a replug, and that link is the session's COM7. In a folder of
# the run's own the simulator keeps its journal ("journal": one line per answered
# read request) and its event log ("events"), and takes its commands from the lines
# appended to "commands" (silence, badsum, unplug and the rest, as on its stdin).
# The program finds the port name in VIMK_TEST_ECU_PORT and that folder, as a
# Windows path, in VIMK_TEST_ECU_DIR.
#
# Exits with the program's code, and fails when ECU_SIM is no program (a tree
# configured without a Linux simulator does not register its tests). The folder is
# removed after a run that passed and kept (its path printed) otherwise.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

[[ $# -ge 4 ]] || usage
wine_dir=$1 ecu_sim=$2
shift 2
sim_options=()
while [[ $# -gt 0 && $1 != -- ]]; do
    sim_options+=("$1")
    shift
done
[[ $# -ge 2 && $1 == -- ]] || usage
shift

if [[ ! -x $ecu_sim || -d $ecu_sim ]]; then
    echo "with_ecu_sim.sh: no Linux ECU simulator at $ecu_sim; build it in a Linux tree" \
        "(ninja -C build ecu-sim) and configure this tree with -DVIMK_LINUX_ECU_SIM=<that tree>/ecu-sim" >&2
    exit 1
fi
[[ -f $wine_dir/env ]] || { echo "with_ecu_sim.sh: no Wine session in $wine_dir (wine_env.sh up)" >&2; exit 1; }
wine_dir=$(cd "$wine_dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
wine_env=$here/../support/wine_env.sh
port=COM7
link=$wine_dir/ttyECU

run=$(mktemp -d "$wine_dir/ecu-run.XXXXXX")
sim_pid="" tail_pid="" rc=1

# Whether pid is a process that has not ended (a zombie has).
alive() {
    local state
    state=$({ sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1; } 2>/dev/null) || return 1
    [[ -n $state && $state != Z && $state != X ]]
}

# shellcheck disable=SC2317  # run by the trap below
finish() {
    if [[ -n $sim_pid ]] && alive "$sim_pid"; then
        kill -TERM "$sim_pid" 2>/dev/null || true  # it removes its link as it ends
        for _ in $(seq 100); do
            alive "$sim_pid" || break
            sleep 0.05
        done
        if alive "$sim_pid"; then kill -KILL "$sim_pid" 2>/dev/null || true; fi
    fi
    if [[ -n $tail_pid ]]; then kill -TERM "$tail_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -f "$link"  # the simulator's link, should it have been killed
    if [[ $rc -eq 0 ]]; then
        rm -rf "$run"
    else
        echo "with_ecu_sim.sh: the run's journal, events and simulator output are in $run" >&2
    fi
}
trap finish EXIT

# The mapping first: a change of it restarts the session's wineserver, and no
# Windows program runs yet. The link need not exist for the mapping.
rm -f "$link"
"$wine_env" port "$wine_dir" "$port" "$link"

: >"$run/commands"
mkfifo "$run/sim.in"
# Each line appended to commands reaches the simulator as soon as it is written.
tail -n +1 -F "$run/commands" >"$run/sim.in" 2>/dev/null &
tail_pid=$!
"$ecu_sim" --link "$link" --journal "$run/journal" --events "$run/events" "${sim_options[@]}" \
    <"$run/sim.in" >"$run/sim.out" 2>&1 &
sim_pid=$!

# Its first line names the device, once the link is in place.
for _ in $(seq 200); do
    [[ -s $run/sim.out && -L $link ]] && break
    alive "$sim_pid" || break
    sleep 0.05
done
if ! [[ -s $run/sim.out && -L $link ]]; then
    echo "with_ecu_sim.sh: the simulator did not start:" >&2
    cat "$run/sim.out" >&2
    exit 1
fi

export VIMK_TEST_ECU_PORT=$port
export VIMK_TEST_ECU_DIR="Z:${run//\//\\}"  # Wine's drive Z: is the root
rc=0
"$wine_env" run "$wine_dir" "$@" || rc=$?
exit "$rc"
