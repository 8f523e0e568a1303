#!/usr/bin/env bash
# The installer, scripts/install.sh, in scratch homes with a program that is
# already built (VIMK_INSTALL_PROGRAM: nothing is set up or built here).
#
#   bash tests/scripts/install_test.sh files  PROGRAM
#     where the program, the two entries and the icon go, and what they say;
#     what a second install and the uninstaller keep; links planted where a file
#     goes; the folders it refuses.
#   bash tests/scripts/install_test.sh window PROGRAM
#     the menu entry's Exec line, parsed from the installed file, starts the
#     program on a private Xvfb display, and its window has the class the entry
#     names in StartupWMClass. Exit 77 (skipped) without Xvfb, xdotool or xprop.
set -uo pipefail

mode=${1:?files or window}
program=$(realpath -- "${2:?the program to install}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
installer=$source_dir/scripts/install.sh
icon_source=$source_dir/scripts/desktop/vimk.svg

scratch=$(realpath -- "$(mktemp -d)")
chmod 755 "$scratch"  # the refusal cases run as another user when run as root
xvfb_pid="" vimk_pid=""
cleanup() {
  if [[ -n "$vimk_pid" ]]; then kill -KILL "$vimk_pid" 2>/dev/null && wait "$vimk_pid" 2>/dev/null; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; fi
  chmod -R u+rwX "$scratch" 2>/dev/null
  rm -rf -- "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
# expect WHAT COMMAND...: the command must succeed.
expect() {
  local what=$1
  shift
  "$@" || fail "$what"
}

homes=0
new_home() {
  homes=$((homes + 1))
  home=$scratch/home$homes
  mkdir -p -- "$home"
}

# install_as HOME [ARG...]: runs the installer for HOME with the environment of
# the row (xdg_env) from the folder in `cwd` (HOME unless set); output in
# $scratch/out and $scratch/err, the exit code in `rc`.
xdg_env=() as_user=() cwd="" install_program=$program
install_as() {
  local h=$1
  shift
  (
    cd -- "${cwd:-$h}" &&
      env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u SUDO_USER HOME="$h" "${xdg_env[@]}" \
        VIMK_INSTALL_PROGRAM="$install_program" "${as_user[@]}" bash "$installer" "$@"
  ) >"$scratch/out" 2>"$scratch/err"
  rc=$?
}

# The value of KEY in the group [Desktop Entry] of an entry file.
entry_value() {
  sed -n '/^\[Desktop Entry\]$/,/^\[/{s/^'"$2"'=//p}' -- "$1" | head -n 1
}

# Parses the Exec value of an entry file into exec_argv by the Desktop Entry
# rules: first the escapes of the string type, then the quoting of arguments
# ("..." with \" \` \$ \\ inside), then "%%" for a percent sign. Any other field
# code, or an unbalanced quote, fails.
parse_exec() {
  local raw value="" i c arg="" quoted=0 have=0
  raw=$(entry_value "$1" Exec)
  exec_argv=()
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    if [[ "$c" == '\' ]]; then
      i=$((i + 1))
      case ${raw:i:1} in
        s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; '\') c='\' ;;
        *) return 1 ;;
      esac
    fi
    value+=$c
  done
  for ((i = 0; i < ${#value}; i++)); do
    c=${value:i:1}
    if ((quoted)); then
      case $c in
        '"') quoted=0 ;;
        '\')
          i=$((i + 1))
          c=${value:i:1}
          [[ "$c" == [\"\`\$\\] ]] || return 1
          arg+=$c
          ;;
        *) arg+=$c ;;
      esac
    else
      case $c in
        ' ')
          ((have)) && exec_argv+=("$arg")
          arg="" have=0
          continue
          ;;
        '"') quoted=1 ;;
        '%')
          [[ "${value:i+1:1}" == % ]] || return 1
          i=$((i + 1))
          arg+=%
          ;;
        [\\\'\`\$\;\&\|\<\>\~\*\?\#\(\)]) return 1 ;;
        *) arg+=$c ;;
      esac
    fi
    have=1
  done
  ((quoted)) && return 1
  ((have)) && exec_argv+=("$arg")
  return 0
}

# desktop-file-validate prints nothing for an entry without errors, warnings or hints.
valid_entry() {
  local report
  if report=$(desktop-file-validate -- "$1" 2>&1) && [[ -z "$report" ]]; then return 0; fi
  echo "$report"
  return 1
}

# Every file under a folder, relative to it, sorted, one a line.
files_under() { (cd -- "$1" && find . -mindepth 1 \( -type f -o -type l \) | sort); }

is_regular() { [[ -f "$1" && ! -L "$1" ]]; }

# check_installed FOLDER DATA CONFIG: the program in FOLDER, both entries and the
# icon as the installer writes them, and the installer named each place.
check_installed() {
  local folder=$1 data=$2 config=$3 entry
  local menu=$data/applications/vimk.desktop autostart=$config/autostart/vimk.desktop
  local icon=$data/icons/hicolor/scalable/apps/vimk.svg
  expect "installer exit code $rc: $(cat "$scratch/err")" test "$rc" -eq 0
  expect "the program is a regular executable file" is_regular "$folder/vimk"
  expect "the program is executable" test -x "$folder/vimk"
  expect "the program has the bytes of the build's" cmp -s -- "$install_program" "$folder/vimk"
  for entry in "$menu" "$autostart"; do
    expect "$entry is a regular file" is_regular "$entry"
    expect "$entry passes desktop-file-validate" valid_entry "$entry"
    if parse_exec "$entry"; then
      expect "Exec of $entry has one argument, not ${#exec_argv[@]}" test "${#exec_argv[@]}" -eq 1
      expect "Exec of $entry names $folder/vimk, not '${exec_argv[0]:-}'" \
        test "${exec_argv[0]:-}" == "$folder/vimk"
    else
      fail "Exec of $entry does not parse: $(entry_value "$entry" Exec)"
    fi
    expect "StartupWMClass of $entry" test "$(entry_value "$entry" StartupWMClass)" == TVIMK_MainForm
    expect "Name of $entry" test "$(entry_value "$entry" Name)" == Orlimax
    expect "Icon of $entry names the installed icon" \
      test "$data/icons/hicolor/scalable/apps/$(entry_value "$entry" Icon).svg" == "$icon"
    expect "the installer names $entry" grep -qF -- "$entry" "$scratch/out"
  done
  expect "the icon is a regular file" is_regular "$icon"
  expect "the icon is ours" cmp -s -- "$icon_source" "$icon"
  expect "the installer names the program" grep -qF -- "$folder/vimk" "$scratch/out"
  expect "the installer names the icon" grep -qF -- "$icon" "$scratch/out"
  expect "the installer names vimk.ini" grep -qF -- "$folder/vimk.ini" "$scratch/out"
}

run_files() {
  local row case_folder_arg row_data row_config want_folder want_data want_config prep
  # Install rows. Legend:
  #   case | FOLDER given (empty: none) | XDG_DATA_HOME | XDG_CONFIG_HOME |
  #   program folder | data home | config home | preparation
  # "~" stands for the row's HOME; the installer runs in HOME.
  local rows=(
    "default folder||||~/vimk|~/.local/share|~/.config|"
    "folder with a space, created with its parent|~/Машина/my car|||~/Машина/my car|~/.local/share|~/.config|"
    "quote, dollar, backquote, backslash, ampersand; XDG dirs set|~/a \"q\" \$x \`b\` \\ & y|~/xdg data|~/xdg config|~/a \"q\" \$x \`b\` \\ & y|~/xdg data|~/xdg config|"
    "relative FOLDER; relative XDG dirs are ignored|car|rel/data|rel/config|~/car|~/.local/share|~/.config|"
    "FOLDER a link: the entries name the folder itself|~/link|||~/real|~/.local/share|~/.config|link"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r case_name case_folder_arg row_data row_config want_folder want_data want_config prep <<<"$row"
    new_home
    case_folder_arg=${case_folder_arg/#\~/$home} want_folder=${want_folder/#\~/$home}
    want_data=${want_data/#\~/$home} want_config=${want_config/#\~/$home}
    row_data=${row_data/#\~/$home} row_config=${row_config/#\~/$home}
    xdg_env=()
    [[ -n "$row_data" ]] && xdg_env+=("XDG_DATA_HOME=$row_data")
    [[ -n "$row_config" ]] && xdg_env+=("XDG_CONFIG_HOME=$row_config")
    [[ "$prep" == link ]] && mkdir "$home/real" && ln -s real "$home/link"
    if [[ -n "$case_folder_arg" ]]; then install_as "$home" "$case_folder_arg"; else install_as "$home"; fi
    check_installed "$want_folder" "$want_data" "$want_config"
    # Nothing else anywhere in the home: no temporary copies, no vimk.ini yet.
    local want
    want=$(printf '%s\n' "$want_folder/vimk" "$want_data/applications/vimk.desktop" \
      "$want_config/autostart/vimk.desktop" "$want_data/icons/hicolor/scalable/apps/vimk.svg" \
      "${prep:+$home/link}" | sed "s|^$home/|./|; /^$/d" | sort)
    expect "the home holds only what was installed: $(files_under "$home" | tr '\n' ' ')" \
      test "$(files_under "$home")" == "$want"
  done
  xdg_env=()

  # A second install over a folder with settings and totals, with a newer program.
  case_name="second install"
  new_home
  local folder="$home/Машина/my car" before
  install_as "$home" "$folder"
  printf '[Main]\r\nCOM=/dev/ttyUSB0\r\ntank=45\r\n[Total]\r\ntrip=12345.678\r\ninj=98765.4321\r\ntime=321.5\r\n; \xcf\xf0\xee\xe1\xe5\xe3' \
    >"$folder/vimk.ini"
  cp -- "$folder/vimk.ini" "$scratch/ini-before"
  touch -d '2001-02-03 04:05:06' -- "$folder/vimk.ini"
  ln -- "$folder/vimk" "$scratch/running-copy"  # what a running program holds
  install_program=$scratch/newer-vimk
  cp -- "$program" "$install_program" && printf 'newer' >>"$install_program"
  install_as "$home" "$folder"
  check_installed "$folder" "$home/.local/share" "$home/.config"
  expect "vimk.ini byte for byte" cmp -s -- "$scratch/ini-before" "$folder/vimk.ini"
  expect "vimk.ini not rewritten" test "$(stat -c %Y -- "$folder/vimk.ini")" == "$(date -d '2001-02-03 04:05:06' +%s)"
  expect "the old program's file is not written over in place" cmp -s -- "$program" "$scratch/running-copy"
  expect "the folder holds the program and vimk.ini: $(ls -A "$folder" | tr '\n' ' ')" \
    test "$(ls -A -- "$folder" | tr '\n' ' ')" == "vimk vimk.ini "
  install_program=$program

  # Uninstall: only our files go, vimk.ini and its folder stay; then --purge.
  case_name="uninstall"
  printf 'log' >"$folder/buffer.log"
  # What the program leaves beside vimk.ini: its lock, and copies of saves a power cut stopped.
  for leftover in vimk.ini.lock vimk.ini.tmp-a1B2c3 buffer.log.tmp-Z9y8X7; do
    printf 'left' >"$folder/$leftover"
  done
  chmod 600 "$folder/vimk.ini.lock"
  printf '[Desktop Entry]\n' >"$home/.local/share/applications/other.desktop"
  printf '[Desktop Entry]\n' >"$home/.config/autostart/other.desktop"
  before=$(snapshot)
  install_as "$home" --uninstall
  expect "without FOLDER, a program installed elsewhere is refused" test "$rc" -ne 0
  expect "the message names the program: $(cat "$scratch/err")" grep -qF -- "$folder/vimk" "$scratch/err"
  expect "nothing removed" test "$(snapshot)" == "$before"
  install_as "$home" --uninstall "$folder"
  expect "exit code $rc: $(cat "$scratch/err")" test "$rc" -eq 0
  expect "the folder holds only vimk.ini: $(ls -A "$folder" | tr '\n' ' ')" \
    test "$(ls -A -- "$folder")" == vimk.ini
  expect "vimk.ini byte for byte" cmp -s -- "$scratch/ini-before" "$folder/vimk.ini"
  expect "the home holds only vimk.ini and the other entries: $(files_under "$home" | tr '\n' ' ')" \
    test "$(files_under "$home" | tr '\n' ' ')" == "./.config/autostart/other.desktop ./.local/share/applications/other.desktop ./Машина/my car/vimk.ini "
  case_name="uninstall --purge"
  install_as "$home" --uninstall --purge "$folder"
  expect "exit code $rc: $(cat "$scratch/err")" test "$rc" -eq 0
  expect "the folder is gone" test ! -e "$folder"
  expect "the other entries stay: $(files_under "$home" | tr '\n' ' ')" \
    test "$(files_under "$home" | tr '\n' ' ')" == "./.config/autostart/other.desktop ./.local/share/applications/other.desktop "

  case_name="uninstall --purge, a file of the user's in the folder"
  new_home
  install_as "$home"
  printf 'notes' >"$home/vimk/notes.txt"
  install_as "$home" --uninstall --purge
  expect "exit code $rc: $(cat "$scratch/err")" test "$rc" -eq 0
  expect "the folder keeps only the user's file: $(files_under "$home" | tr '\n' ' ')" \
    test "$(files_under "$home")" == "./vimk/notes.txt"

  # Links planted where the program, the entries and the icon go are replaced;
  # what they point to stays as it was.
  case_name="planted links"
  new_home
  local place victims=()
  for place in vimk/vimk .local/share/applications/vimk.desktop .config/autostart/vimk.desktop \
    .local/share/icons/hicolor/scalable/apps/vimk.svg; do
    mkdir -p -- "$(dirname -- "$home/$place")"
    victims+=("$scratch/victim$((${#victims[@]} + 1))")
    printf 'victim\n' >"${victims[-1]}"
    ln -s -- "${victims[-1]}" "$home/$place"
  done
  install_as "$home"
  check_installed "$home/vimk" "$home/.local/share" "$home/.config"
  for place in "${victims[@]}"; do
    expect "$place is untouched" test "$(cat -- "$place")" == victim
  done

  run_refusals
}

# Names, sizes and times of everything in the scratch folder but the installer's output.
snapshot() { (cd "$scratch" && ls -lRA --time-style=+%s -I out -I err . | md5sum); }

# Folders the installer refuses. Run as root, they run as "nobody" instead, for
# whom permissions hold. Legend: case | preparation | a piece of the message.
run_refusals() {
  local uid row prep piece folder before
  uid=$(id -u)
  local rows=(
    "a regular file|file|не папка"
    "another user's folder, writable by all|foreign|другому пользователю"
    "own folder without write permission|readonly|нельзя писать"
    "a folder that cannot be created|uncreatable|не удалось создать"
    "a name with a newline|newline|управляющие символы"
    "a name with a percent sign|percent|знак %"
  )
  as_user=()
  if ((uid == 0)); then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --); fi
  for row in "${rows[@]}"; do
    IFS='|' read -r case_name prep piece <<<"$row"
    new_home
    ((uid == 0)) && chown 65534:65534 "$home"
    folder=$home/target
    case $prep in
      file) printf 'not a folder' >"$folder" ;;
      foreign)
        if ((uid == 0)); then
          folder=$scratch/foreign && mkdir -m 1777 "$folder"
        elif [[ -d /tmp && -k /tmp && ! -O /tmp ]]; then
          folder=/tmp
        else
          echo "skipped [$case_name]: no folder of another user's at hand" && continue
        fi
        ;;
      readonly) mkdir -m 555 "$folder" ;;
      uncreatable) mkdir -m 555 "$home/locked" && folder=$home/locked/target ;;
      newline) folder=$home/$'two\nlines' ;;
      percent) folder="$home/100%" ;;
    esac
    ((uid == 0)) && [[ $prep != foreign ]] && chown -h 65534:65534 "$home"/* 2>/dev/null
    before=$(snapshot)
    install_as "$home" "$folder"
    expect "a non-zero exit" test "$rc" -ne 0
    expect "the message says '$piece': $(cat "$scratch/err")" grep -qF -- "$piece" "$scratch/err"
    expect "the message comes from the installer: $(cat "$scratch/err")" grep -q '^install.sh: ' "$scratch/err"
    expect "nothing written anywhere" test "$(snapshot)" == "$before"
  done
  as_user=()
}

run_window() {
  local tool
  for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
      echo "FAIL: $tool is not installed (bash scripts/setup.sh tests installs it)"
      exit 1
    fi
  done
  case_name="the menu entry starts the program on an X server"
  new_home
  local folder="$home/Машина/a \"q\" \$x & y"
  install_as "$home" "$folder"
  expect "installer exit code $rc: $(cat "$scratch/err")" test "$rc" -eq 0
  # Demo samples: no port is opened.
  printf '[Main]\ndemo=1\n' >"$folder/vimk.ini"
  local menu=$home/.local/share/applications/vimk.desktop autostart=$home/.config/autostart/vimk.desktop
  parse_exec "$autostart" || fail "the autostart entry's Exec does not parse"
  local autostart_argv=("${exec_argv[@]}")
  parse_exec "$menu" || fail "the menu entry's Exec does not parse"
  expect "both entries start the same command" test "${autostart_argv[*]}" == "${exec_argv[*]}"
  ((failures == 0)) || return

  mkdir -m 700 "$scratch/run"
  # The X servers of other programs on this machine share the display numbers and
  # /tmp/.X11-unix with ours; a server that does not answer, or stops answering, is
  # started anew (a few times) rather than taken for a fault of the program.
  local attempt
  for attempt in 1 2 3; do
    start_checked_xvfb || continue
    start_from_entry
    if wait_for_window; then break; fi
    if display_answers; then break; fi
    echo "the X server on $DISPLAY stopped answering; starting another (attempt $attempt)"
    stop_program_and_xvfb
  done
  check_started_window
}

# A private X server that answers; sets DISPLAY.
start_checked_xvfb() {
  : >"$scratch/display"
  # -noreset: after the check below leaves, a server that resets refuses the
  # program's connection while it does.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x600x24 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  local display="" deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    display=$(head -n 1 -- "$scratch/display")
    [[ -n "$display" ]] && break
    sleep 0.1
  done
  if [[ -z "$display" ]]; then
    stop_program_and_xvfb
    return 1
  fi
  export DISPLAY=:$display
  deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    display_answers && return 0
    sleep 0.1
  done
  stop_program_and_xvfb
  return 1
}

display_answers() { [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null && xprop -root -display "$DISPLAY" >/dev/null 2>&1; }

stop_program_and_xvfb() {
  if [[ -n "$vimk_pid" ]]; then kill "$vimk_pid" 2>/dev/null; wait "$vimk_pid" 2>/dev/null; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  vimk_pid="" xvfb_pid=""
}

start_from_entry() {

  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$scratch/run" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/no-system-bus" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus" "${exec_argv[@]}" \
    </dev/null >"$scratch/vimk.out" 2>&1 &
  vimk_pid=$!
}

# True once the program's window is there; false when the program ended first.
wait_for_window() {
  window=""
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    window=$(xdotool search --class '^TVIMK_MainForm$' 2>/dev/null | head -n 1)
    [[ -n "$window" ]] && return 0
    kill -0 "$vimk_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The file a process runs. A program of another processor runs in the emulator that
# binfmt_misc hands it to (qemu-user, with the flag that keeps its name): the
# process's exe is then the emulator, and the program's file is its first argument.
program_file() {
  local exe
  exe=$(readlink -- "/proc/$1/exe")
  case $exe in
    */qemu-* | */qemu-binfmt/*) tr '\0' '\n' <"/proc/$1/cmdline" | sed -n 2p ;;
    *) printf '%s\n' "$exe" ;;
  esac
}

check_started_window() {
  if [[ -z "$xvfb_pid" ]]; then
    fail "no X server of our own would start and answer"
    return
  fi
  if [[ -z "$window" ]]; then
    fail "no window of class TVIMK_MainForm; the program said: $(cat "$scratch/vimk.out")"
    return
  fi
  expect "the program runs from the installed folder: $(program_file "$vimk_pid")" \
    test "$(program_file "$vimk_pid")" == "$folder/vimk"
  local wm_class
  wm_class=$(xprop -id "$window" WM_CLASS)
  expect "the window's class is the entry's StartupWMClass: $wm_class" \
    test "$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")" == \
    "$(entry_value "$menu" StartupWMClass)"
  expect "the window's title" test "$(xdotool getwindowname "$window")" == Orlimax

  kill -TERM "$vimk_pid"
  local status=""
  deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    kill -0 "$vimk_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$vimk_pid" 2>/dev/null; then
    fail "the program did not end on SIGTERM"
  else
    wait "$vimk_pid"
    status=$?
    vimk_pid=""
    expect "the program ends with 0 on SIGTERM, not $status: $(cat "$scratch/vimk.out")" test "$status" -eq 0
  fi
}

case $mode in
  files) run_files ;;
  window) run_window ;;
  *) echo "unknown mode $mode" >&2 && exit 2 ;;
esac
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
