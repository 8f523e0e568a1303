# The Wine prefix without a display that the Windows tests run in. Source this
# file, then, with WINEPREFIX set:
#   vimk_make_displayless_prefix LOG   makes the prefix (wineboot -i) and lets its
#                                      first session end, Wine's output going to LOG
vimk_make_displayless_prefix() {
  local log=$1
  # No .NET and no HTML engine: no test needs them, and their installers ask.
  WINEDLLOVERRIDES='mscoree=;mshtml=' env -u DISPLAY wineboot -i </dev/null >>"$log" 2>&1
  # Wine's null display driver by name: left to find one, a program of a display-less
  # prefix on a loaded machine may be given none, and then makes no window at all,
  # not even the dispatcher's message-only one.
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$log" 2>&1
  wineserver -w
}
