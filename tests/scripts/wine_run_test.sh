#!/usr/bin/env bash
# cmake/wine_run.sh's verdict, with a stand-in for Wine that writes the googletest
# report a program would write and ends as told: a SIGKILL after a passing report is
# a pass (and is said), every other end keeps its code.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: `fake-wine REPORT-KIND CODE`; REPORT-KIND is passed, failed or none.
cat >"$work/fake-wine" <<'FAKE'
#!/usr/bin/env bash
report=${GTEST_OUTPUT#xml:Z:}
report=${report//\\//}
case $1 in
    passed) echo '<testsuites tests="3" failures="0" disabled="0" errors="0" time="0.1">' >"$report" ;;
    failed) echo '<testsuites tests="3" failures="1" disabled="0" errors="0" time="0.1">' >"$report" ;;
esac
echo "the program's output"
exit "$2"
FAKE
chmod +x "$work/fake-wine"

failures=0
check() {
    local legend=$1 kind=$2 code=$3 want=$4 said=$5 rc=0 err
    err=$(WINEPREFIX=$work/prefix bash "$root/cmake/wine_run.sh" unused "$work/fake-wine" "$kind" "$code" 2>&1 >/dev/null) || rc=$?
    if [[ $rc -ne $want ]]; then
        echo "FAIL: $legend: ended with $rc, not $want" >&2
        failures=$((failures + 1))
    fi
    if [[ $said == yes && $err != *"killed by Wine"* ]] || [[ $said == no && $err == *"killed by Wine"* ]]; then
        echo "FAIL: $legend: what was said of the kill: '$err'" >&2
        failures=$((failures + 1))
    fi
}

check "passed and ended"                        passed 0   0   no
check "killed after a passing report"           passed 137 0   yes
check "killed after a failing report"           failed 137 137 no
check "killed before any report"                none   137 137 no
check "a failing end keeps its code"            passed 1   1   no
check "a failing report and a failing end"      failed 1   1   no

# A caller's own report is the caller's: it is left alone, and decides nothing here.
rc=0
GTEST_OUTPUT="xml:Z:$work/own.xml" WINEPREFIX=$work/prefix \
    bash "$root/cmake/wine_run.sh" unused "$work/fake-wine" passed 137 >/dev/null 2>&1 || rc=$?
if [[ $rc -ne 137 || ! -s $work/own.xml ]]; then
    echo "FAIL: a caller's report: ended with $rc, report there: $([[ -s $work/own.xml ]] && echo yes || echo no)" >&2
    failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] && echo "wine_run.sh verdicts: all cases hold"
exit $((failures > 0))
