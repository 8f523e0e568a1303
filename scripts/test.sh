#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole program in build/, then the
# Qt-free core and link tests again under ThreadSanitizer in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

cmake -S . -B build -G Ninja -DVIMK_WERROR=$werror >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DVIMK_WITH_QT=OFF -DVIMK_BENCH=OFF -DVIMK_TSAN=ON \
  -DVIMK_WERROR=$werror >/dev/null
cmake --build build-tsan -j "$jobs"

echo "== ThreadSanitizer: core and link tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure

echo "== All tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build -j "$jobs" --output-on-failure
