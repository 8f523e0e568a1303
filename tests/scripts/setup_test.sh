#!/usr/bin/env bash
# What scripts/setup.sh installs for each use, and what the run command and the
# installer make it install.
#
#   bash tests/scripts/setup_test.sh sets
#     the install set holds none of the test, Windows, ARM64, Wayland or picture
#     tools; the installer and the run command, in a scratch HOME on a machine where
#     nothing is installed yet (dpkg-query, apt-get, sudo and cmake stood in for),
#     ask apt-get for the install set and nothing else; on this machine, setup asks
#     apt-get for no package that is already installed for the architecture meant
#     (on a multiarch machine dpkg lists one status for each architecture).
#   bash tests/scripts/setup_test.sh closure
#     what apt-get would install for the install set on a machine that has only
#     Debian's required and important packages (a scratch dpkg status; nothing is
#     installed or downloaded) holds none of those tools either; and where apt knows
#     arm64, every package of the sets meant for an ARM board (run, tests, wayland,
#     pictures) is there for arm64. Exit 77 (skipped) when apt has no package lists
#     (apt-get update has never run).
set -uo pipefail

mode=${1:?sets or closure}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
setup=$source_dir/scripts/setup.sh

scratch=$(realpath -- "$(mktemp -d)")
trap 'rm -rf -- "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}

# The tools the car never runs, by package name as a pattern of what apt installs
# (an extended regular expression over the whole name), each with its use.
tools=(
  'g\+\+-mingw-w64.*|.*mingw-w64.*|googletest' 'the Windows tree'
  'wine|wine64|libwine|wine64-preloader' 'Wine, for the Windows tests'
  'libgtest-dev|libgmock-dev|libbenchmark-dev' 'the test frameworks'
  'clang|clang-[0-9]+|libclang-rt-[0-9]+-dev' 'clang, for the sanitizers and the fuzzers'
  'xvfb|xauth|x11-utils|xdotool' 'the X server and tools of the tests and pictures'
  'imagemagick|imagemagick-[0-9.]+' 'ImageMagick, for the pictures'
  'weston|libweston-[0-9]+-[0-9]+' 'Weston, for the Wayland test'
  'qemu-user|qemu-user-static|g\+\+-aarch64-linux-gnu' 'the ARM64 tree'
  'desktop-file-utils|dosfstools|locales' 'tools the tests call'
  'dbus|dbus-daemon' "the tests' own bus daemon"
)
# check_no_tools WHAT NAME...: none of the names is a tool.
check_no_tools() {
  local what=$1 i name
  shift
  for ((i = 0; i < ${#tools[@]}; i += 2)); do
    for name in "$@"; do
      name=${name%%:*}
      if [[ "$name" =~ ^(${tools[i]})$ ]]; then fail "$what has $name (${tools[i + 1]})"; fi
    done
  done
}

run_sets() {
  case_name="the install set"
  local install_set
  mapfile -t install_set < <(bash "$setup" --list run)
  ((${#install_set[@]} > 0)) || fail "setup.sh --list run printed nothing"
  check_no_tools "the install set" "${install_set[@]}"
  # The sets a use asks for together are listed once each.
  case_name="sets named together"
  local together
  together=$(bash "$setup" --list run tests run | sort | uniq -d)
  [[ -z "$together" ]] || fail "listed twice: $together"
  case_name="an unknown set"
  bash "$setup" --list car >/dev/null 2>&1
  (($? == 2)) || fail "setup.sh --list car did not refuse the name"

  # A machine with nothing installed: the stand-ins record what is asked for.
  local bin=$scratch/bin repo=$scratch/repo
  mkdir -p "$bin" "$repo/scripts"
  cp -R -- "$source_dir/scripts/." "$repo/scripts/"
  printf '%s\n' '#!/bin/sh' 'exit 1' >"$bin/dpkg-query"
  cat >"$bin/dpkg" <<'EOF'
#!/bin/sh
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) ;;
  *) echo "dpkg $*" >>"$RECORD" ;;
esac
EOF
  cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$RECORD"
EOF
  printf '%s\n' '#!/bin/sh' 'exec "$@"' >"$bin/sudo"
  # The build: configuring does nothing; building leaves a program in build/.
  cat >"$bin/cmake" <<'EOF'
#!/bin/sh
if [ "$1" = --build ]; then
  printf '#!/bin/sh\nexit 0\n' >"$2/vimk"
  chmod +x "$2/vimk"
else
  mkdir -p build
fi
EOF
  chmod +x "$bin"/*

  local asked
  for script in install.sh run.sh; do
    case_name="$script on a machine without the tools"
    local record=$scratch/$script.record home=$scratch/home-$script
    mkdir -p "$home"
    (cd "$home" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u SUDO_USER \
      PATH="$bin:$PATH" RECORD="$record" HOME="$home" bash "$repo/scripts/$script") \
      >"$scratch/out" 2>&1
    asked=$(sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$record" 2>/dev/null)
    if [[ -z "$asked" ]]; then
      fail "apt-get was not asked to install anything: $(cat "$scratch/out")"
      continue
    fi
    # shellcheck disable=SC2086
    check_no_tools "what $script installs" $asked
    [[ "$(tr ' ' '\n' <<<"$asked" | sort)" == "$(printf '%s\n' "${install_set[@]}" | sort)" ]] ||
      fail "asked for «$asked», not the install set «${install_set[*]}»"
    if grep -q '^dpkg --add-architecture' "$record"; then fail "an architecture was added: $(cat "$record")"; fi
    if [[ $script == install.sh ]]; then
      [[ -x "$home/vimk/vimk" ]] || fail "the program was not installed: $(cat "$scratch/out")"
    fi
  done

  # This machine, as it is: setup asks only for what is missing for the architecture
  # meant, whatever other architectures have the same package.
  case_name="setup on this machine"
  local record=$scratch/here.record native p status
  mkdir -p "$scratch/bin-here"
  cp -- "$bin/apt-get" "$bin/sudo" "$scratch/bin-here/"
  native=$(dpkg --print-architecture)
  PATH="$scratch/bin-here:$PATH" RECORD="$record" bash "$setup" run tests >"$scratch/out" 2>&1 ||
    fail "setup.sh run tests failed: $(cat "$scratch/out")"
  asked=$(sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$record" 2>/dev/null)
  for p in $asked; do
    [[ "$p" == *:* ]] || p=$p:$native
    status=$(dpkg -s "$p" 2>/dev/null || dpkg -s "${p%%:*}:all" 2>/dev/null || dpkg -s "${p%%:*}" 2>/dev/null)
    if grep -qx 'Status: install ok installed' <<<"$status" &&
      grep -qxE "Architecture: (${p#*:}|all)" <<<"$status"; then
      fail "asked to install $p, which is installed"
    fi
  done
  if [[ -n "$asked" ]]; then echo "missing here (asked for, not installed): $asked"; fi
}

run_closure() {
  case_name="what the install set pulls in"
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    echo "FAIL: apt has no package lists (run apt-get update)"
    exit 1
  fi
  # A fresh Debian: this machine's required and important packages with what they
  # depend on, as debootstrap resolves them, in the machine's own architecture.
  local status=$scratch/status install_set base names native
  native=$(dpkg --print-architecture)
  base=$(awk -v RS= '/\nPriority: (required|important)\n/ && /\nStatus: install ok installed\n/' \
    /var/lib/dpkg/status | sed -n 's/^Package: //p')
  # shellcheck disable=SC2086
  names=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $base 2>/dev/null | grep -E '^[a-z0-9]' | grep -v ':' | sort -u)
  awk -v RS= -v ORS='\n\n' -v names="$(tr '\n' ' ' <<<"$names")" -v arch="$native" '
    BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    {
      package = $0; sub(/^Package: /, "", package); sub(/\n.*/, "", package)
      if ((package in wanted) && $0 ~ ("\nArchitecture: (" arch "|all)\n") &&
          $0 ~ /\nStatus: install ok installed\n/) print
    }' /var/lib/dpkg/status >"$status"
  mapfile -t install_set < <(bash "$setup" --list run)
  local simulated
  simulated=$(apt-get install -s -qq --no-install-recommends -o Dir::State::status="$status" \
    -o Dir::State::extended_states="$scratch/extended_states" -o Debug::NoLocking=1 \
    "${install_set[@]}" 2>&1)
  if ! grep -q '^Inst ' <<<"$simulated"; then
    fail "apt-get -s installed nothing: $simulated"
    return
  fi
  local pulled
  mapfile -t pulled < <(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$simulated")
  check_no_tools "what the install set pulls in" "${pulled[@]}"
  # The sets meant for an ARM board too, where apt knows arm64 (multiarch added).
  case_name="the sets on an ARM board"
  if compgen -G '/var/lib/apt/lists/*binary-arm64_Packages*' >/dev/null; then
    local p
    for p in $(bash "$setup" --list run tests wayland pictures); do
      apt-cache show --no-all-versions "${p%%:*}:arm64" >/dev/null 2>&1 || fail "$p has no arm64 package"
    done
  else
    echo "not checked: apt has no arm64 lists (dpkg --add-architecture arm64; apt-get update)"
  fi
  case_name="what the install set pulls in"
  echo "the install set pulls in ${#pulled[@]} packages on a Debian of $(grep -c '^Package: ' "$status") base packages"
}

case $mode in
  sets) run_sets ;;
  closure) run_closure ;;
  *) echo "unknown mode $mode" >&2 && exit 2 ;;
esac
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
