# Shared by the screenshot script and the program cost bench: the program under
# Xvfb against the ECU simulator. Source it; call cleanup_session on exit.

session_dir=$(mktemp -d)
xvfb_pid="" sim_pid="" vimk_pid="" window=""

cleanup_session() {
  [[ -n "$vimk_pid" ]] && kill "$vimk_pid" 2>/dev/null || true
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$session_dir"
}

# A private X server; no window manager, so a minimised start shows at once.
start_xvfb() {
  local display=:$((90 + RANDOM % 400))
  # -noreset: the check below is the server's only client until the program
  # comes, and a server that resets when it leaves refuses the program meanwhile.
  Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start." >&2
  return 1
}

# The simulator on a pseudo-terminal, and a copy of the program whose COM names it.
start_simulator() {
  cp build/vimk "$session_dir/vimk"
  exec 3< <(exec build/ecu-sim --profile town </dev/null)
  sim_pid=$!
  local device
  read -r -t 10 device <&3
  build/vimk-ini-set "$session_dir/vimk.ini" Main COM "$device"
}

start_program() {
  "$session_dir/vimk" &
  vimk_pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Orlimax$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "The window did not appear." >&2; return 1; }
  xdotool windowmap "$window" 2>/dev/null || true
}

stop_program() {
  kill "$vimk_pid" 2>/dev/null || true
  wait "$vimk_pid" 2>/dev/null || true
  vimk_pid=""
}

# Clicks the tab of a page: 0 readouts, 1 table, 2 gauges.
show_page() {
  local x=(48 148 250)
  xdotool mousemove --window "$window" "${x[$1]}" 16 click 1
  sleep 0.5
}
