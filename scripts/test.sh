#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole program in build/, the Qt-free
# core and link tests again under ThreadSanitizer in build-tsan/, and the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
# then each fuzz target for a short, bounded time in build-fuzz/, and last the
# Windows tree cross-built in build-win/ with its tests run under Wine.
# Each tree is tested as soon as it is built.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

# Each phase starts with a header; the one before it ends with its duration.
phase_name=""
phase_start=$SECONDS
phase_end() {
  if [[ -n "$phase_name" ]]; then echo "   ($phase_name: $((SECONDS - phase_start)) s)"; fi
}
phase() {
  phase_end
  phase_name="$1"
  phase_start=$SECONDS
  echo "== $1"
}
# The Wine session of the Windows tests, ended with the run however it ends.
wine_prefix=""
wine_end() {
  if [[ -n "$wine_prefix" ]]; then WINEPREFIX="$wine_prefix" wineserver -k >/dev/null 2>&1 || true; fi
}
trap 'wine_end; phase_end' EXIT

phase "Setup"
bash scripts/setup.sh

phase "Build: build/"
cmake -S . -B build -G Ninja -DVIMK_WERROR=$werror >/dev/null
cmake --build build -j "$jobs"

phase "All tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build -j "$jobs" --output-on-failure

phase "Build: build-tsan/ (ThreadSanitizer, no Qt)"
cmake -S . -B build-tsan -G Ninja -DVIMK_WITH_QT=OFF -DVIMK_BENCH=OFF -DVIMK_TSAN=ON \
  -DVIMK_WERROR=$werror >/dev/null
cmake --build build-tsan -j "$jobs"

phase "ThreadSanitizer: core and link tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure

phase "Build: build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DVIMK_BENCH=OFF -DVIMK_LONG_TESTS=OFF -DVIMK_ASAN=ON \
  -DVIMK_WERROR=$werror >/dev/null
cmake --build build-asan -j "$jobs"

phase "AddressSanitizer and UndefinedBehaviorSanitizer: all tests"
bash scripts/asan_ctest.sh -j "$jobs"

phase "Fuzzing: each target for 20 s (build-fuzz/)"
bash scripts/fuzz.sh 20

phase "Build: build-win/ (Windows, mingw-w64)"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DVIMK_WERROR=$werror >/dev/null
cmake --build build-win -j "$jobs"

phase "Windows build under Wine: tests"
# A prefix of this run's own, without a display; one wineserver for the whole run,
# so a test program does not start a session of its own. Wine's services keep what
# they inherit, so they get a log file, not this script's output. The tests of
# vimk.exe itself make their own sessions (tests/win32/wine_env.sh), with a display,
# one in a Russian prefix and one in an English one, each made in a locale that
# scripts/lib/locales.sh generates, and fail where that prefix's code page or
# decimal separator is not the one asked for.
wine_prefix=$PWD/build-win/wineprefix
export WINEPREFIX=$wine_prefix WINEDEBUG=-all
wineserver -k >/dev/null 2>&1 || true  # one that an interrupted run left
rm -rf "$wine_prefix"
WINEDLLOVERRIDES='mscoree=;mshtml=' env -u DISPLAY wineboot -i </dev/null >build-win/wine.log 2>&1
wineserver -w
wineserver -p </dev/null >>build-win/wine.log 2>&1
# A test that fails is run once more: one run in some thirty of the link test
# under Wine has failed without a cause found yet (docs/PERFORMANCE.md), and the
# output of the failed run stays in the log.
env -u DISPLAY ctest --test-dir build-win -j "$jobs" --output-on-failure --repeat until-pass:2 </dev/null
