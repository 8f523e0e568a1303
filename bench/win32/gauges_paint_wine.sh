#!/usr/bin/env bash
# One paint of the Windows build's gauges page under Wine, over the kept dials and
# whole:
#
#   bench/win32/gauges_paint_wine.sh [WINDOWS_TREE [PAINTS]]
#
# WINDOWS_TREE is the cross build (default build-win), PAINTS the paints timed each
# way (default 100). A Wine session of its own, with the Liberation face for
# "Arial Narrow" as the pictures have it, is made under WINDOWS_TREE/bench/win32/paint
# and removed after.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:-$top/build-win}" && pwd)
program=$tree/bench/win32/gauges_paint_wine.exe
[[ -f $program ]] || { echo "gauges_paint_wine.sh: no $program (ninja -C $tree gauges_paint_wine)" >&2; exit 1; }
exec "$top/tests/support/wine_env.sh" with "$tree/bench/win32/paint" - bash -c '
    wine reg add "HKCU\\Software\\Wine\\Fonts\\Replacements" /v "Arial Narrow" /d "Liberation Sans Narrow" /f \
        </dev/null >/dev/null 2>&1
    out=$(wine "$1" ${2:+"$2"} </dev/null)
    echo "$out" | tr -d "\r"' _ "$program" "${2:-}"
