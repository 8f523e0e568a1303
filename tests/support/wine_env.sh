#!/usr/bin/env bash
# The Wine session the Windows tests run in: a private prefix, an X display (Wine
# makes windows, and so FindWindow finds them, only with one) and the fake
# front-end's registration as "RoadRunner.SDK".
#
#   wine_env.sh up DIR [FAKE [LOCALE]]    make DIR/prefix anew (wineboot -i), start Xvfb and
#                                         a persistent wineserver, register FAKE (the path of
#                                         fake_frontend_com.exe) by its --register; FAKE
#                                         left out or "-": no front-end. LOCALE (ru_RU.UTF-8,
#                                         en_US.UTF-8, C.UTF-8) is the Unix locale the whole
#                                         session runs in, from which a new prefix takes its
#                                         ANSI code page and separators (ru_RU: 1251 and ",",
#                                         en_US: 1252 and "."); ru_RU and en_US are generated
#                                         into DIR/locales (scripts/lib/locales.sh)
#   wine_env.sh run DIR PROGRAM [ARG]...  run a Windows program in that session and exit
#                                         with its code
#   wine_env.sh port DIR COMn PATH        make COMn of that session the serial device PATH
#                                         (a terminal, or a link to one that may come and go)
#                                         and restart its wineserver, which reads the mapping
#                                         only when it starts; nothing when COMn is PATH already
#   wine_env.sh down DIR                  end that session's Wine processes, its wineserver
#                                         and the Xvfb that `up` started; remove the prefix
#   wine_env.sh with DIR FAKE COMMAND [ARG]...
#                                         up, COMMAND with WINEPREFIX, DISPLAY and WINEDEBUG
#                                         set, then down, whatever COMMAND did ("-" for FAKE:
#                                         no front-end)
#
# What `up` started is recorded in DIR (env, xvfb.pid) and only that is ended. A
# program's output is passed on when it has ended: Wine's own processes that it
# starts (services, the desktop) keep the descriptors they inherit, and a pipe they
# hold would never reach its end for whoever reads it (CTest).
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

# Whether `pid` is a running (not ended, not zombie) process whose program is `name`.
alive() {
    local pid=$1 name=$2 state
    state=$({ sed 's/^.*) //' "/proc/$pid/stat" | cut -d' ' -f1; } 2>/dev/null) || return 1
    [[ -n $state && $state != Z && $state != X ]] || return 1
    [[ $({ tr '\0' '\n' <"/proc/$pid/cmdline" | head -n1; } 2>/dev/null) == *"$name" ]]
}

down() {
    local dir=$1
    if [[ -f $dir/env ]]; then
        (
            # shellcheck disable=SC1091
            source "$dir/env"
            wineserver -k >/dev/null 2>&1 || true
        )
    fi
    if [[ -f $dir/xvfb.pid ]]; then
        local pid
        pid=$(cat "$dir/xvfb.pid")
        if alive "$pid" Xvfb; then
            kill -TERM "$pid" 2>/dev/null || true
            for _ in $(seq 100); do
                alive "$pid" Xvfb || break
                sleep 0.05
            done
            if alive "$pid" Xvfb; then kill -KILL "$pid" 2>/dev/null || true; fi
        fi
    fi
    rm -f "$dir/env" "$dir/xvfb.pid" "$dir/display"
    rm -rf "$dir/prefix"  # some 700 MB; `up` makes a new one
}

up() {
    local dir=$1 fake=${2:--} locale=${3:-}
    [[ $fake == - || -f $fake ]] || { echo "wine_env.sh: no fake front-end at $fake" >&2; exit 1; }
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    down "$dir"  # what an interrupted run left

    local locale_env=""
    case $locale in
        "") ;;
        C.UTF-8) locale_env="export LANG=C.UTF-8 LC_ALL=C.UTF-8" ;;
        ru_RU.UTF-8 | en_US.UTF-8)
            # shellcheck disable=SC1091
            source "$(dirname "$0")/../../scripts/lib/locales.sh"
            vimk_make_locales "$dir/locales" || exit 1
            # Bash itself cannot take the locale from LOCPATH and would warn of it.
            locale_env="export LOCPATH='$dir/locales'; { export LANG=$locale LC_ALL=$locale; } 2>/dev/null"
            ;;
        *) echo "wine_env.sh: no locale $locale here (ru_RU.UTF-8, en_US.UTF-8 or C.UTF-8)" >&2; exit 2 ;;
    esac
    # Asked for, it must be in force: Wine would otherwise make its prefix in C, in silence.
    if [[ -n $locale ]] && ! (eval "$locale_env"; [[ $(locale 2>&1 >/dev/null) == "" ]]); then
        echo "wine_env.sh: the locale $locale is not in force" >&2
        exit 1
    fi

    # Xvfb picks a free display itself and writes its number once it takes clients.
    : >"$dir/display"
    setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
        3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    local number=""
    for _ in $(seq 400); do
        number=$(tr -dc '0-9' <"$dir/display")
        [[ -n $number ]] && break
        alive "$(cat "$dir/xvfb.pid")" Xvfb || break
        sleep 0.05
    done
    if [[ -z $number ]]; then
        echo "wine_env.sh: Xvfb did not start (see $dir/xvfb.log)" >&2
        down "$dir"
        exit 1
    fi

    cat >"$dir/env" <<EOF
export WINEPREFIX='$dir/prefix'
export DISPLAY=':$number'
export WINEDEBUG=-all
$locale_env
EOF
    (
        # shellcheck disable=SC1091
        source "$dir/env"
        # No .NET and no HTML engine: nothing here needs them, and their installers
        # would ask on the display. The prefix's first session is let end whole:
        # services it started would otherwise run twice beside the next session's.
        WINEDLLOVERRIDES='mscoree=;mshtml=' wineboot -i </dev/null >>"$dir/wine.log" 2>&1
        wineserver -w
        # One wineserver for the whole run, so each test program does not pay a new session.
        wineserver -p </dev/null >>"$dir/wine.log" 2>&1
        if [[ $fake != - ]]; then wine "$fake" --register </dev/null >>"$dir/wine.log" 2>&1; fi
    ) || {
        echo "wine_env.sh: the prefix or the registration failed (see $dir/wine.log)" >&2
        down "$dir"
        exit 1
    }
}

run() {
    local dir=$1
    shift
    [[ -f $dir/env ]] || { echo "wine_env.sh: no Wine session in $dir (run 'up' first)" >&2; exit 1; }
    # shellcheck disable=SC1091
    source "$dir/env"
    # The runner of the Windows tests: output passed on at the end, and a program
    # Wine kills after its passing report has its report's verdict.
    exec bash "$(dirname "$0")/../../cmake/wine_run.sh" "$WINEPREFIX" wine "$@"
}

# Wine makes its COM ports anew whenever its services start: links dosdevices/comN,
# from the serial devices it finds and from the values of HKLM\Software\Wine\Ports;
# a link made there by hand is undone. A link that shows PATH is therefore the
# mapping in force. PATH itself is looked up at every open, so a device link that
# is removed and made again (an adapter unplugged and plugged back) keeps its COM
# name.
port() {
    local dir=$1 name=$2 path=$3
    [[ -f $dir/env ]] || { echo "wine_env.sh: no Wine session in $dir (run 'up' first)" >&2; exit 1; }
    [[ $name =~ ^COM[1-9][0-9]*$ ]] || { echo "wine_env.sh: $name is no COM port name" >&2; exit 2; }
    # shellcheck disable=SC1091
    source "$dir/env"
    local link=$WINEPREFIX/dosdevices/${name,,}
    [[ $(readlink "$link" 2>/dev/null) == "$path" ]] && return 0
    wine reg add 'HKLM\Software\Wine\Ports' /v "$name" /d "$path" /f </dev/null >>"$dir/wine.log" 2>&1 || {
        echo "wine_env.sh: the registry took no $name (see $dir/wine.log)" >&2
        exit 1
    }
    # The server writes the registry out as it ends; the next one reads it.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    wineserver -p </dev/null >>"$dir/wine.log" 2>&1
    wine cmd /c echo </dev/null >>"$dir/wine.log" 2>&1 || true
    for _ in $(seq 200); do
        [[ $(readlink "$link" 2>/dev/null) == "$path" ]] && return 0
        sleep 0.05
    done
    echo "wine_env.sh: $name did not become $path (see $dir/wine.log)" >&2
    exit 1
}

with() {
    local dir=$1 fake=$2
    shift 2
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    trap 'down "$dir"' EXIT
    up "$dir" "$fake"
    local rc=0
    (
        # shellcheck disable=SC1091
        source "$dir/env"
        "$@"
    ) || rc=$?
    exit "$rc"
}

[[ $# -ge 1 ]] || usage
command=$1
shift
case $command in
    up) [[ $# -ge 1 && $# -le 3 ]] || usage; up "$@" ;;
    run) [[ $# -ge 2 ]] || usage; run "$@" ;;
    port) [[ $# -eq 3 ]] || usage; port "$@" ;;
    down) [[ $# -eq 1 ]] || usage; down "$@" ;;
    with) [[ $# -ge 3 ]] || usage; with "$@" ;;
    *) usage ;;
esac
