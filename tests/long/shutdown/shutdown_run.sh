#!/usr/bin/env bash
# A shutdown run of build/vimk: the program on a real X server (Xvfb) against the
# ECU simulator, ended COUNT times (50 unless given) with its X server in random
# order a few milliseconds apart; every shutdown must keep the drive's totals.
# Prints a table and exits non-zero on any failure.
# Usage: bash tests/long/shutdown/shutdown_run.sh [COUNT] [more options of shutdown_run]
set -euo pipefail
cd "$(dirname "$0")/../../.."
count=${1:-50}
shift || true

if [ ! -f build/build.ninja ] && [ ! -f build/Makefile ]; then
  cmake -S . -B build -G Ninja >/dev/null
fi
cmake --build build --target shutdown_run vimk ecu-sim >/dev/null

exec build/tests/long/shutdown/shutdown_run --count "$count" "$@"
