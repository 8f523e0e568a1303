#!/usr/bin/env bash
# The fault soak: build/vimk against build/ecu-sim for MINUTES minutes (10 unless
# given) on a private Xvfb, with a fault on the line every 30 s and the front-end on
# a private session bus answering, failing and hanging in turn; prints the table of
# figures and ends non-zero when any check failed. Needs Xvfb, xdotool, xprop and
# dbus-daemon. Usage: bash tests/long/soak/fault_soak.sh [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/../../.."
minutes=${1:-10}
for tool in Xvfb xdotool xprop dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "fault_soak: $tool is needed" >&2; exit 2; }
done

[[ -f build/build.ninja || -f build/Makefile ]] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target fault_soak vimk ecu-sim fake_frontend >/dev/null
exec build/tests/long/soak/fault_soak --minutes "$minutes"
