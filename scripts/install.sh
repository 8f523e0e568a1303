#!/usr/bin/env bash
# Installs the trip computer for the user who runs it: sets up and builds as the
# run command does, copies the program into a folder of the user's, and adds an
# applications-menu entry, an autostart entry (the program starts with the
# session, minimised as it always starts) and the icon.
#
#   bash scripts/install.sh [FOLDER]                      install, or update
#   bash scripts/install.sh --uninstall [FOLDER]          remove; keep vimk.ini
#   bash scripts/install.sh --uninstall --purge [FOLDER]  remove vimk.ini too
#
# FOLDER is ~/vimk unless given; it is created when missing. The program keeps
# its settings and totals (vimk.ini) and the log of its last connection
# (buffer.log) beside itself, so FOLDER must be a directory of the user's that
# the user may write. An existing vimk.ini is never touched. Run again, the
# script replaces the program by a rename, so a running copy keeps its own file.
#
# Written for the user (XDG_DATA_HOME and XDG_CONFIG_HOME are respected):
#   ~/.local/share/applications/vimk.desktop         the menu entry
#   ~/.config/autostart/vimk.desktop                 the autostart entry
#   ~/.local/share/icons/hicolor/scalable/apps/vimk.svg
# Each file is written beside its place under a temporary name and renamed over
# it, so a link planted where a file goes is replaced, never written through.
#
# The uninstaller removes those three files and FOLDER/vimk by name, and
# buffer.log; vimk.ini stays, with its folder, unless --purge is given. FOLDER
# itself goes only when it is left empty. Without FOLDER it refuses, removing
# nothing, when the menu entry starts a program in another folder.
#
# VIMK_INSTALL_PROGRAM=/path/to/vimk installs that program, already built, and
# skips setup and build (the tests install the program of their build tree).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
self=install.sh

say() { printf '%s\n' "$*"; }
die() {
  printf '%s: %s\n' "$self" "$*" >&2
  exit 1
}

usage() {
  cat <<'EOF'
Установка бортового компьютера Orlimax для текущего пользователя.

  bash scripts/install.sh [ПАПКА]                      установить или обновить
  bash scripts/install.sh --uninstall [ПАПКА]          удалить, vimk.ini оставить
  bash scripts/install.sh --uninstall --purge [ПАПКА]  удалить вместе с vimk.ini

ПАПКА по умолчанию: ~/vimk. Программа хранит в ней vimk.ini (настройки и итоги)
и buffer.log.
EOF
}

uninstall=0 purge=0 folder="" folder_given=0
while (($# > 0)); do
  case $1 in
    --uninstall) uninstall=1 ;;
    --purge) purge=1 ;;
    -h | --help)
      usage
      exit 0
      ;;
    --)
      shift
      break
      ;;
    -*) die "неизвестный ключ «$1» (--help: справка)" ;;
    *) break ;;
  esac
  shift
done
if (($# > 1)); then die "лишние аргументы: укажите одну папку (--help: справка)"; fi
if (($# == 1)); then folder=$1 folder_given=1; fi
if ((purge && !uninstall)); then die "--purge действует только вместе с --uninstall"; fi

if [[ -z "${HOME:-}" || "$HOME" != /* ]]; then die "не задана домашняя папка (HOME)"; fi
# Under sudo HOME and the files would be root's, not the user's.
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" ]]; then
  die "запустите без sudo: программа ставится для вас, а не для root"
fi

[[ -n "$folder" ]] || folder=$HOME/vimk
[[ "$folder" == /* ]] || folder=$PWD/$folder
# The entries must carry the program's path exactly: an entry file is UTF-8, a
# newline would end the Exec line, and a percent sign is not passed on alike by
# the desktops (GLib checks the path with "%%" still doubled, then drops "%p").
check_path_name() {
  if [[ "$1" == *[[:cntrl:]]* ]]; then die "в имени папки «$1» есть управляющие символы"; fi
  if [[ "$1" == *%* ]]; then die "в имени папки «$1» есть знак %: пункт меню не передаст его"; fi
  if ! printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    die "имя папки «$1» не в кодировке UTF-8"
  fi
}

# Relative values are invalid by the XDG base directory rules and are ignored.
data_home=$HOME/.local/share
config_home=$HOME/.config
if [[ "${XDG_DATA_HOME:-}" == /* ]]; then data_home=$XDG_DATA_HOME; fi
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then config_home=$XDG_CONFIG_HOME; fi
menu_entry=$data_home/applications/vimk.desktop
autostart_entry=$config_home/autostart/vimk.desktop
icon_file=$data_home/icons/hicolor/scalable/apps/vimk.svg

# A directory the script writes in must be the user's and writable; a link to
# such a directory is fine.
check_own_directory() {
  local dir=$1
  if [[ ! -d "$dir" ]]; then die "«$dir» — не папка"; fi
  if [[ ! -O "$dir" ]]; then die "папка «$dir» принадлежит другому пользователю"; fi
  if [[ ! -w "$dir" || ! -x "$dir" ]]; then die "в папку «$dir» нельзя писать"; fi
}

# The Exec value for one program path: quoted as a whole, with the characters
# that stay special inside double quotes (" ` $ \) escaped by a backslash; then
# every backslash doubled again by the string rules of the entry file. The path
# holds no percent sign (check_path_name).
exec_value() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s=${s//\\/\\\\}
  printf '"%s"' "$s"
}

temps=()
remove_temps() {
  local t
  for t in "${temps[@]}"; do rm -f -- "$t"; done
}
trap remove_temps EXIT

# put_file TARGET MODE < CONTENT: writes a temporary file beside TARGET, flushes
# it to disk and renames it over TARGET.
put_file() {
  local target=$1 mode=$2 tmp
  if [[ -d "$target" && ! -L "$target" ]]; then die "на месте «$target» лежит папка"; fi
  tmp=$(mktemp -- "$(dirname -- "$target")/.$(basename -- "$target").XXXXXX") ||
    die "не удалось создать временный файл рядом с «$target»"
  temps+=("$tmp")
  cat >"$tmp" || die "не удалось записать «$tmp»"
  chmod "$mode" -- "$tmp"
  sync -- "$tmp"
  mv -f -T -- "$tmp" "$target" || die "не удалось заменить «$target»"
}

# A stale icon cache would hide a new icon; only a cache that exists is renewed.
refresh_icon_cache() {
  local theme=$data_home/icons/hicolor
  if [[ -f "$theme/icon-theme.cache" ]] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f -- "$theme" || true
  fi
}

remove_file() {
  local path=$1
  if [[ -L "$path" || -f "$path" ]]; then
    rm -f -- "$path"
    say "Удалено: $path"
  elif [[ -e "$path" ]]; then
    say "Оставлено (это не файл): $path"
  fi
}

if ((uninstall)); then
  program_dir=""
  if [[ -e "$folder" || -L "$folder" ]]; then
    check_own_directory "$folder"
    program_dir=$(cd -- "$folder" && pwd -P)
  fi
  # The entries go by their names. When the menu entry starts a program in
  # another folder and none was named, nothing is removed: the user is told which
  # folder to name, so that program does not stay behind unnoticed.
  if [[ -f "$menu_entry" ]]; then
    exec_line=$(sed -n 's/^Exec=//p' -- "$menu_entry" | head -n 1)
    if [[ -z "$program_dir" || "$exec_line" != "$(exec_value "$program_dir/vimk")" ]]; then
      if ((!folder_given)); then
        die "пункт меню запускает программу из другой папки: $exec_line; укажите её папку: bash scripts/install.sh --uninstall ПАПКА"
      fi
      say "Пункт меню запускал программу из другой папки: $exec_line"
    fi
  fi
  remove_file "$menu_entry"
  remove_file "$autostart_entry"
  remove_file "$icon_file"
  refresh_icon_cache
  if [[ -z "$program_dir" ]]; then
    say "Папки программы нет: $folder"
    exit 0
  fi
  remove_file "$program_dir/vimk"
  # Temporary copies an interrupted install left behind.
  for t in "$program_dir"/.vimk.??????; do
    if [[ -e "$t" || -L "$t" ]]; then remove_file "$t"; fi
  done
  remove_file "$program_dir/buffer.log"
  # The program's lock beside vimk.ini, unless a running copy still holds it.
  lock_file="$program_dir/vimk.ini.lock"
  if [[ -f "$lock_file" && ! -L "$lock_file" ]] && flock -n -- "$lock_file" true 2>/dev/null; then
    remove_file "$lock_file"
  fi
  # Temporary files of the program's saves cut off by a power cut; vimk.ini itself
  # is whole beside them, since a save replaces it only once its copy is written.
  remove_file "$program_dir/vimk.ini.tmp"
  for t in "$program_dir"/buffer.log.tmp-?????? "$program_dir"/vimk.ini.tmp-??????; do
    if [[ -e "$t" || -L "$t" ]]; then remove_file "$t"; fi
  done
  if ((purge)); then
    remove_file "$program_dir/vimk.ini"
  fi
  if rmdir -- "$program_dir" 2>/dev/null; then
    say "Удалена пустая папка: $program_dir"
  elif [[ -e "$program_dir/vimk.ini" ]]; then
    say "Настройки и итоги оставлены: $program_dir/vimk.ini (удалить и их: --uninstall --purge)"
  else
    say "Папка оставлена, в ней есть другие файлы: $program_dir"
  fi
  exit 0
fi

# The folder first, so a refused one costs no build.
check_path_name "$folder"
if [[ -e "$folder" || -L "$folder" ]]; then
  if [[ ! -d "$folder" ]]; then die "«$folder» — не папка"; fi
else
  mkdir -p -- "$folder" || die "не удалось создать папку «$folder»"
fi
check_own_directory "$folder"
# Entries name the folder itself, not a link that could later point elsewhere.
program_dir=$(cd -- "$folder" && pwd -P)
check_path_name "$program_dir"

if [[ -n "${VIMK_INSTALL_PROGRAM:-}" ]]; then
  program=$VIMK_INSTALL_PROGRAM
else
  (
    cd "$repo"
    bash scripts/setup.sh run  # the build and the program's libraries only
    cmake -S . -B build -G Ninja >/dev/null
    cmake --build build -j "$(nproc)" --target vimk
  )
  program=$repo/build/vimk
fi
if [[ ! -f "$program" || ! -x "$program" ]]; then die "нет собранной программы «$program»"; fi

for dir in "$(dirname -- "$menu_entry")" "$(dirname -- "$autostart_entry")" "$(dirname -- "$icon_file")"; do
  mkdir -p -- "$dir" || die "не удалось создать папку «$dir»"
  check_own_directory "$dir"
done

updated=0
if [[ -e "$program_dir/vimk" ]]; then updated=1; fi
put_file "$program_dir/vimk" 755 <"$program"

exec_line=$(exec_value "$program_dir/vimk")
template=$(<"$repo/scripts/desktop/vimk.desktop.in")
# Split at the mark rather than substituted by a pattern, so no character of the
# path can take a special meaning.
entry=${template%%@EXEC@*}$exec_line${template#*@EXEC@}
put_file "$menu_entry" 644 <<<"$entry"
put_file "$autostart_entry" 644 <<<"$entry"
put_file "$icon_file" 644 <"$repo/scripts/desktop/vimk.svg"
refresh_icon_cache

if ((updated)); then say "Программа обновлена: $program_dir/vimk"; else say "Программа: $program_dir/vimk"; fi
if [[ -e "$program_dir/vimk.ini" ]]; then
  say "Настройки и итоги (оставлены как были): $program_dir/vimk.ini"
else
  say "Настройки и итоги: $program_dir/vimk.ini (появится при первом запуске; порт адаптера: COM в [Main])"
fi
say "Пункт меню: $menu_entry"
say "Автозапуск: $autostart_entry"
say "Значок: $icon_file"
