# Sourced by the run scripts: the DLL tests' own Wine prefix (so that no other
# session's stop or state reaches them), with unmanaged windows: with no window
# manager on the virtual display, Wine otherwise waits about two seconds for
# one each time a window is hidden, which makes every message box slow.
unmanaged() {
  local wine_run=$1
  [ -n "${SALVENOR_WINEPREFIX:-}" ] || return 0
  [ -f "$SALVENOR_WINEPREFIX/.unmanaged" ] && return 0
  "$wine_run" --timeout 60 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
    touch "$SALVENOR_WINEPREFIX/.unmanaged"
}
