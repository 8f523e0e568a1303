#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole program in build/ (the program on
# Wayland under a headless Weston among them), the Qt-free core and link tests again
# under ThreadSanitizer in build-tsan/, and the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, then each fuzz
# target for a short, bounded time in build-fuzz/, then on an x86-64 machine the
# ARM64 tree cross-built in build-arm64/ with its tests run under qemu-user, and last
# the Windows tree cross-built in build-win/ with its tests run under Wine.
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

# The ARM64 tree is a cross build, for an x86-64 machine; on an arm64 one build/ is
# already the ARM64 program.
arm64_tree=0
[[ $(dpkg --print-architecture) == amd64 ]] && arm64_tree=1

phase "Setup"
setup_sets=(run tests wayland windows)
((arm64_tree)) && setup_sets+=(arm64)
[[ $(dpkg --print-architecture) == amd64 ]] && setup_sets+=(fat)
bash scripts/setup.sh "${setup_sets[@]}"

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

# The ARM64 tests start aarch64 programs (the simulator, the fakes, the program
# itself), which the kernel runs only when binfmt_misc hands them to qemu: registered
# here from qemu-user-static's entry when it is not yet (root, or sudo).
register_qemu_aarch64() {
  local dir=/proc/sys/fs/binfmt_misc
  local entry=$dir/qemu-aarch64 conf=/usr/lib/binfmt.d/qemu-aarch64.conf sudo_cmd=()
  if [[ -f "$entry" && $(head -n 1 "$entry") == enabled ]]; then return 0; fi
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "Registering qemu-aarch64 with binfmt_misc"
  if [[ ! -e "$dir/register" ]]; then "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$dir"; fi
  if [[ -f "$entry" ]]; then
    echo 1 | "${sudo_cmd[@]}" tee "$entry" >/dev/null
  else
    "${sudo_cmd[@]}" tee "$dir/register" <"$conf" >/dev/null
  fi
  [[ -f "$entry" && $(head -n 1 "$entry") == enabled ]] || {
    echo "binfmt_misc does not run aarch64 programs (see $entry)" >&2
    return 1
  }
}

if ((arm64_tree)); then
  phase "Build: build-arm64/ (aarch64, cross-built)"
  # Google Benchmark is not asked for in arm64; the long runs are started by their
  # scripts, not by CTest.
  cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
    -DVIMK_BENCH=OFF -DVIMK_LONG_TESTS=OFF -DVIMK_WERROR=$werror >/dev/null
  cmake --build build-arm64 -j "$jobs"

  phase "ARM64 build under qemu-user: tests"
  register_qemu_aarch64
  QT_QPA_PLATFORM=offscreen ctest --test-dir build-arm64 -j "$jobs" --output-on-failure
fi

phase "Build: build-win/ (Windows, mingw-w64)"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DVIMK_WERROR=$werror >/dev/null
cmake --build build-win -j "$jobs"

phase "Windows build under Wine: tests"
# A prefix of this run's own, without a display; one wineserver for the whole run,
# so a test program does not start a session of its own. Wine's services keep what
# they inherit, so they get a log file, not this script's output. The tests of
# vimk.exe itself make their own sessions (tests/support/wine_env.sh), with a display,
# one in a Russian prefix and one in an English one, each made in a locale that
# scripts/lib/locales.sh generates, and fail where that prefix's code page or
# decimal separator is not the one asked for.
wine_prefix=$PWD/build-win/wineprefix
export WINEPREFIX=$wine_prefix WINEDEBUG=-all
wineserver -k >/dev/null 2>&1 || true  # one that an interrupted run left
rm -rf "$wine_prefix"
: >build-win/wine.log
source scripts/lib/wine_prefix.sh
vimk_make_displayless_prefix build-win/wine.log
wineserver -p </dev/null >>build-win/wine.log 2>&1
env -u DISPLAY ctest --test-dir build-win -j "$jobs" --output-on-failure </dev/null
