#!/bin/sh
# Records the captured sessions under tests/data afresh with the simulator.
# Usage (from the top of the tree): tools/session_recorder/record_sessions.sh BUILD_DIR
# Each capture's header names the command that made it and the values and totals
# the simulator's journal gives for it; a new recording has new times, so the
# figures change with it.
set -eu
build=${1:?usage: $0 BUILD_DIR}
record="$build/ecu-session-record"
drive="--samples tools/session_recorder/town_drive.samples"

"$record" --out tests/data/clean_drive.session --title "clean drive" \
  --shows "a town drive from a standstill and back, polled without a fault: every answer taken" \
  --polls 24 -- $drive
"$record" --out tests/data/garbage_before_marker.session --title "garbage before the marker" \
  --shows "stray bytes on the line before two answers (7, then 40): the receiver drops them one by one and takes the answer behind them" \
  --polls 12 --before "3:garbage 7" --before "7:garbage 40" -- $drive
"$record" --out tests/data/bad_checksum_resync.session --title "bad checksum and the resync" \
  --shows "the fifth answer carries a wrong checksum: the poll fails, the line is closed and opened again, the init exchange runs anew and polling goes on; the first sample after it only starts the clock" \
  --polls 12 --before "5:badsum 1" -- $drive
"$record" --out tests/data/unplug_mid_packet.session --title "unplug in the middle of a packet" \
  --shows "the adapter is pulled out while the fifth answer is on its way (its checksum byte never comes): the read ends at the hang-up, the line is gone for 400 ms, then it is back under its name and polling starts again with an init" \
  --polls 12 --before "5:drop 1" --after-echo "5:unplug 400" -- $drive
"$record" --out tests/data/late_answer_after_burst.session --title "late answer after a burst" \
  --shows "300 stray bytes before the fourth answer, which so comes some 700 ms after its request, later than one read time-out: each read is bounded on its own, so the answer is still taken, and its sample covers the long interval" \
  --polls 10 --before "4:garbage 300" -- $drive
