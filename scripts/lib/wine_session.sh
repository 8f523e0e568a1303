# The Windows program under Wine against the ECU simulator (town profile): a private
# X server, a private Wine prefix in a Russian locale, the simulator's device as COM7.
# Source it; call cleanup_wine_session on exit. Needs ecu-sim in the Linux tree
# ($linux_build) and vimk.exe and vimk-window.exe in the Windows tree ($win_build).

linux_build=${linux_build:-build}
win_build=${win_build:-build-win}

wine_dir=$(mktemp -d)
wine_xvfb_pid="" wine_sim_pid="" wine_vimk_pid=""
# Screen rectangles of the restored window, printed by vimk-window: "L T R B".
wine_window_rect="" wine_client_rect="" wine_tabs_rect=""

cleanup_wine_session() {
  # Only this session's own prefix: never a wineserver of some other prefix.
  if [[ "${WINEPREFIX:-}" == "$wine_dir/prefix" ]]; then
    if [[ -n "$wine_vimk_pid" ]]; then
      wine "$win_build"/vimk-window.exe close >/dev/null 2>&1 || true
    fi
    wineserver -k >/dev/null 2>&1 || true
  fi
  [[ -n "$wine_vimk_pid" ]] && kill "$wine_vimk_pid" 2>/dev/null || true
  [[ -n "$wine_sim_pid" ]] && kill "$wine_sim_pid" 2>/dev/null || true
  [[ -n "$wine_xvfb_pid" ]] && kill "$wine_xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$wine_dir"
}

# A private X server that picks a free display itself; no window manager.
start_wine_xvfb() {
  : >"$wine_dir/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
    3>"$wine_dir/display" </dev/null >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  local number=""
  for _ in $(seq 100); do
    number=$(cat "$wine_dir/display")
    [[ -n "$number" ]] && break
    sleep 0.1
  done
  [[ -n "$number" ]] || { echo "Xvfb did not start." >&2; return 1; }
  export DISPLAY=:$number
}

# A new prefix: COM7 is the simulator's link, Russian number formats, and the
# Liberation faces for "Arial Narrow" and "Arial", which a fresh prefix lacks.
make_wine_prefix() {
  export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  local fonts='HKCU\Software\Wine\Fonts\Replacements'
  local intl='HKCU\Control Panel\International'
  wine reg add 'HKLM\Software\Wine\Ports' /v COM7 /d "$wine_dir/ecu-link" /f >/dev/null 2>&1
  wine reg add "$fonts" /v 'Arial Narrow' /d 'Liberation Sans Narrow' /f >/dev/null 2>&1
  wine reg add "$fonts" /v 'Arial' /d 'Liberation Sans' /f >/dev/null 2>&1
  wine reg add "$intl" /v sDecimal /d ',' /f >/dev/null 2>&1
  wine reg add "$intl" /v sTime /d ':' /f >/dev/null 2>&1
  # The wineserver reads the port mapping only when it starts.
  wineserver -k >/dev/null 2>&1 || true
}

start_wine_simulator() {
  "$linux_build"/ecu-sim --profile town --link "$wine_dir/ecu-link" </dev/null >/dev/null 2>&1 &
  wine_sim_pid=$!
  for _ in $(seq 100); do
    [[ -L "$wine_dir/ecu-link" ]] && return 0
    sleep 0.1
  done
  echo "The simulator did not start." >&2
  return 1
}

# The whole session before the program: the X server, the prefix, the simulator,
# and a Russian locale for the program.
start_wine_session() {
  start_wine_xvfb
  make_wine_prefix
  start_wine_simulator
  export LANG=ru_RU.UTF-8
}

# A copy of the program in a folder of its own with a vimk.ini naming COM7; its
# window is restored and its rectangles read.
start_wine_program() {
  mkdir -p "$wine_dir/run"
  cp "$win_build"/vimk.exe "$wine_dir/run/"
  printf '[Main]\r\nCOM=COM7\r\n' >"$wine_dir/run/vimk.ini"
  (cd "$wine_dir/run" && exec wine ./vimk.exe </dev/null >/dev/null 2>&1) &
  wine_vimk_pid=$!
  local line
  while read -r line; do
    case "$line" in
      window\ *) wine_window_rect=${line#window } ;;
      client\ *) wine_client_rect=${line#client } ;;
      tabs\ *) wine_tabs_rect=${line#tabs } ;;
    esac
  done < <(wine "$win_build"/vimk-window.exe restore 2>/dev/null | tr -d '\r')
  [[ -n "$wine_client_rect" ]] || { echo "The window did not appear." >&2; return 1; }
}

# Asks the program's window to close and waits for the program to end; a program
# whose window stays is killed.
stop_wine_program() {
  [[ -n "$wine_vimk_pid" ]] || return 0
  wine "$win_build"/vimk-window.exe close >/dev/null 2>&1 || kill "$wine_vimk_pid" 2>/dev/null || true
  wait "$wine_vimk_pid" 2>/dev/null || true
  wine_vimk_pid=""
}

# The Linux pid of this prefix's process whose command is named $1 (a pattern for
# the last part of its command line's first word, after "/" or "\"), such as
# vimk.exe or wineserver64; fails when there is none. Processes of other prefixes
# are left out, so other Wine sessions on the machine do not count.
wine_session_pid() {
  local proc command environment
  for proc in /proc/[0-9]*; do
    IFS= read -r -d '' command 2>/dev/null <"$proc/cmdline" || continue
    [[ "$command" =~ (^|[/\\])($1)$ ]] || continue
    environment=$(tr '\0' '\n' 2>/dev/null <"$proc/environ") || continue
    [[ $'\n'"$environment"$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] || continue
    echo "${proc#/proc/}"
    return 0
  done
  return 1
}

# Clicks the tab of a page (0 readouts, 1 table, 2 gauges) at its place in the
# tab control's row of flat buttons.
show_wine_page() {
  local x=(48 148 250)
  local left top _
  read -r left top _ <<<"$wine_tabs_rect"
  xdotool mousemove "$((left + x[$1]))" "$((top + 16))" click 1
  sleep 0.5
}

# The window's client area as a picture (the frame is Wine's own without a
# window manager, so the client area is what compares with the Linux pictures).
take_wine_picture() {
  local left top right bottom
  read -r left top right bottom <<<"$wine_client_rect"
  import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$1"
}
