#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets in build-fuzz/ with clang
# and runs each for SECONDS (default 20) on a working copy of its seed corpus in
# build-fuzz/fuzz-runs/<target>/ (fuzz/corpus/ is only read). Prints one line per
# target and exits non-zero when any target found a crash, a leak, a time-out or
# ran out of memory; the input that did it is kept beside the target's log.
set -euo pipefail

seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIMK_WITH_QT=OFF -DVIMK_BENCH=OFF -DVIMK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Longest input per target: the receive path needs room for more than the
# 1024 stray bytes a marker search gives up after; a double needs 11 bytes; a few
# D-Bus messages with names of up to 255 bytes fit in 4096.
declare -A max_len=([fuzz_receive]=4096 [fuzz_ini]=4096 [fuzz_text]=16 [fuzz_bus_message]=4096)

failed=0
for target in fuzz_receive fuzz_ini fuzz_text fuzz_bus_message; do
  run=$build/fuzz-runs/$target
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp "$root/fuzz/corpus/$target/"* "$run/corpus/"
  args=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10
        -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$run/")
  if [[ -f $root/fuzz/$target.dict ]]; then
    args+=(-dict="$root/fuzz/$target.dict")
  fi

  rc=0
  "$build/$target" "${args[@]}" "$run/corpus" >"$run/log" 2>&1 || rc=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$run/log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$run/log" | tail -n 1 || true)
  files=$(find "$run/corpus" -type f | wc -l)
  found=$(find "$run" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
            -o -name 'timeout-*' -o -name 'oom-*' \) | head -n 1)
  if ((rc != 0)) || [[ -n $found ]]; then
    failed=1
    echo "$target: FAILED (exit $rc) after ${execs:-?} runs; input: ${found:-none}; log: $run/log"
    grep -m 5 -E '^(fuzz_[a-z]+:|==[0-9]+==ERROR|SUMMARY)|runtime error' "$run/log" | sed 's/^/  /' || true
  else
    echo "$target: ${execs:-?} runs, ${rate:-?} exec/s, ${cov:-cov: ? ft: ?}, corpus $files files"
  fi
done
exit "$failed"
