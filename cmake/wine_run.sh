#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine, as CTest's emulator:
#
#   wine_run.sh PREFIX WINE PROGRAM [ARG]...
#
# WINEPREFIX, when set, is used as it is (the test command makes one per run and
# keeps its wineserver up); otherwise PREFIX, made on first use. Wine's own
# messages stay off unless WINEDEBUG says otherwise.
#
# The program's output is passed on once it has ended: a Wine service that it
# starts keeps the descriptors it inherits, and a pipe it holds would never reach
# its end for CTest, which reads it.
#
# A test program's verdict is its own: the wineserver kills with SIGKILL a process
# whose Unix side is slow to leave once it has ended (a loaded machine), and its
# exit code is then lost. A googletest program therefore also writes its report
# (GTEST_OUTPUT, unless the caller set one); killed so after that report was
# written, the report decides, and the kill is said. Without a report a kill is a
# failure.
set -euo pipefail
[[ $# -ge 3 ]] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
prefix=$1 wine=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
if [[ -z ${WINEPREFIX:-} ]]; then
    export WINEPREFIX=$prefix
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        # CTest may start many programs at once: one of them makes the prefix.
        mkdir -p "$(dirname "$WINEPREFIX")"
        exec 9>"$WINEPREFIX.lock"
        flock 9
        if [[ ! -f $WINEPREFIX/system.reg ]]; then
            # shellcheck source=../scripts/lib/wine_prefix.sh
            source "$(dirname "$0")/../scripts/lib/wine_prefix.sh"
            vimk_make_displayless_prefix /dev/null
        fi
        exec 9>&-
    fi
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wine_run.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out err=$work/err report=""
if [[ -z ${GTEST_OUTPUT:-} ]]; then
    report=$work/report.xml
    # Drive Z: is the root: the report's path as the program sees it.
    export GTEST_OUTPUT="xml:Z:${report//\//\\}"
fi
rc=0
"$wine" "$@" </dev/null >"$out" 2>"$err" || rc=$?
cat "$out"
cat "$err" >&2
if [[ $rc -eq 137 && -n $report && -s $report ]]; then
    # The report's summary, its <testsuites> element, counts what failed.
    summary=$(grep -m1 -o '<testsuites [^>]*>' "$report" || true)
    if [[ $summary == *' failures="0"'* && $summary == *' errors="0"'* ]]; then
        echo "wine_run.sh: $1 was killed by Wine (SIGKILL) after it had ended; its own report says it passed" >&2
        rc=0
    fi
fi
# Wine's own failures (a program that never started) print nothing under WINEDEBUG=-all.
if [[ $rc -ne 0 ]]; then echo "wine_run.sh: $1 ended with code $rc" >&2; fi
exit "$rc"
