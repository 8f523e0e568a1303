#!/usr/bin/env bash
# A power-cut run of build/vimk: the program against the ECU simulator and a fake
# logind, killed with SIGKILL at random moments around its saves (KILLS times,
# 100 unless given); prints a table and exits non-zero on any failure.
# Usage: bash tests/long/powercut/power_cut_run.sh [KILLS] [more options of power_cut_run]
set -euo pipefail
cd "$(dirname "$0")/../../.."
kills=${1:-100}
shift || true

if [ ! -f build/build.ninja ] && [ ! -f build/Makefile ]; then
  cmake -S . -B build -G Ninja >/dev/null
fi
cmake --build build --target power_cut_run vimk ecu-sim fake_logind >/dev/null

exec build/tests/long/powercut/power_cut_run --kills "$kills" "$@"
