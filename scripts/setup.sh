#!/usr/bin/env bash
# Installs the Debian packages that one use of the tree needs, only those that are
# missing. Quiet and fast when everything is present.
#
#   bash scripts/setup.sh [SET...]         install the sets (run when none is named)
#   bash scripts/setup.sh --list [SET...]  print their packages, one a line
#
# The packages are named here once, in sets by use:
#   run       the build and the program's libraries: all that the run command and the
#             installer need, on a car PC too (x86-64 or arm64)
#   tests     what the test command adds: the test frameworks, a bus daemon, an X
#             server and its tools, clang for the sanitizers and the fuzzers, the
#             locales' sources, the tools the script tests call
#   fat       a FAT file system mounted in user space, for the lock tests where the
#             kernel refuses a loop mount (Debian has it for x86-64, not for arm64)
#   windows   the Windows tree: mingw-w64, googletest's source, Wine (x86-64 only)
#   arm64     the ARM64 tree on an x86-64 machine: the cross compiler, qemu-user and
#             the arm64 libraries beside the machine's own, Qt's Wayland platform
#             among them (multiarch: the architecture is added when missing)
#   wayland   the Wayland test: a headless Weston (Qt's Wayland platform, which the
#             program uses on a Wayland desktop, is in run)
#   pictures  the pictures of the README: an X server, xdotool, ImageMagick
# A name with ":arch" is that architecture's package; a name without one is the
# machine's own (or an architecture-independent one).
set -euo pipefail

declare -A sets
sets[run]="
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libdbus-1-dev qt6-wayland
  fonts-liberation fontconfig
"
sets[tests]="
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus xvfb xauth x11-utils xdotool
  clang libclang-rt-14-dev
  desktop-file-utils locales dosfstools inotify-tools
"
sets[fat]="
  fusefat
"
sets[windows]="
  g++-mingw-w64-x86-64-posix googletest wine wine64
"
sets[arm64]="
  g++-aarch64-linux-gnu qemu-user-static pkgconf:arm64
  qt6-base-dev:arm64 libgl-dev:arm64 libdbus-1-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 qt6-wayland:arm64
"
sets[wayland]="
  weston
"
sets[pictures]="
  xvfb xauth x11-utils xdotool imagemagick fonts-liberation locales
"

die() {
  echo "setup.sh: $*" >&2
  exit 2
}

list=0
if [[ "${1:-}" == --list ]]; then
  list=1
  shift
fi
wanted=("$@")
((${#wanted[@]} > 0)) || wanted=(run)

packages=()
for set in "${wanted[@]}"; do
  [[ -n "${sets[$set]+x}" ]] || die "unknown set «$set» (sets: ${!sets[*]})"
  for p in ${sets[$set]}; do
    [[ " ${packages[*]} " == *" $p "* ]] || packages+=("$p")
  done
done

if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

native=$(dpkg --print-architecture)
foreign=$(dpkg --print-foreign-architectures)
foreign_needed=()
# One line per installed instance: on a multiarch machine a package can be there for
# two architectures, and each is matched on its own.
statuses=$(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${packages[@]%%:*}" 2>/dev/null || true)
# True when NAME[:ARCH] is installed for that architecture (the machine's own when
# none is named); an architecture-independent package counts for every one.
installed() {
  local name=${1%%:*} arch=$native
  [[ "$1" == *:* ]] && arch=${1#*:}
  grep -qxF -e "$name $arch install ok installed" -e "$name all install ok installed" <<<"$statuses"
}

missing=()
for p in "${packages[@]}"; do
  if [[ "$p" == *:* ]]; then
    arch=${p#*:}
    # On a machine of that architecture the package is the machine's own.
    if [[ "$arch" == "$native" ]]; then
      p=${p%%:*}
    elif ! grep -qxF "$arch" <<<"$foreign" &&
      [[ " ${foreign_needed[*]} " != *" $arch "* ]]; then
      foreign_needed+=("$arch")
    fi
  fi
  installed "$p" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
for arch in "${foreign_needed[@]}"; do
  echo "Adding the architecture $arch (multiarch)"
  "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
done
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
