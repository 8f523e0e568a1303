#!/usr/bin/env bash
# Runs the tests of build-asan/ (AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer) with ctest, passing on its arguments, and fails on
# any sanitizer report.
#
# Every process of the suite, the tests and the programs they start (vimk,
# ecu-sim, the fake front-end and logind), ends at its first report, and a report
# fails the run even where its test only kills the child or reads its output:
# - AddressSanitizer and LeakSanitizer write each process's reports to a file of
#   its own under build-asan/sanitizer-logs/;
# - GCC's UndefinedBehaviorSanitizer runtime ignores log_path beside
#   AddressSanitizer and writes to standard error, which every child passes on to
#   its test; ctest keeps every test's output in LastTest.log, and its
#   "runtime error:" lines are looked for there.
set -euo pipefail
cd "$(dirname "$0")/.."

logs="$PWD/build-asan/sanitizer-logs"
test_log=build-asan/Testing/Temporary/LastTest.log
rm -rf "$logs" "$test_log"
mkdir -p "$logs"

status=0
# Beyond the defaults: stack frames used after their function returned (a call
# handed to another thread, say) and globals read before they are built.
asan_checks="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:$asan_checks:log_path=$logs/asan" \
UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-asan --output-on-failure "$@" || status=$?

reports=("$logs"/*)
if [[ -e "${reports[0]}" ]]; then
  for r in "${reports[@]}"; do
    echo "--- $(basename "$r")"
    cat "$r"
  done
  echo "AddressSanitizer reports: ${#reports[@]} (above)"
  status=1
fi
marker=': runtime error: '
if [[ -f "$test_log" ]] && grep -q "$marker" "$test_log"; then
  grep -A 12 "$marker" "$test_log"
  echo "UndefinedBehaviorSanitizer reports: $(grep -c "$marker" "$test_log") (above)"
  status=1
fi
exit "$status"
