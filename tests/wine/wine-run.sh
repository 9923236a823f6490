#!/usr/bin/env bash
# Runs a Windows program under Wine in the test prefix, with a virtual display.
#   wine-run.sh [--timeout SECONDS] PROGRAM.exe [ARGS...]
# Environment:
#   SALVENOR_WINEPREFIX  the prefix (default: build/win32/wineprefix); made on first use
#   SALVENOR_COMPONENT   imageprocess.dll to register when the prefix is made
#   SALVENOR_WINEDEBUG   WINEDEBUG for the program (default -all), such as +server to count requests
#   SALVENOR_WINEARCH    win64 for a 64-bit prefix (Debian's wine64; default win32)
# The prefix, its wineserver and one Xvfb are shared by the runs of one test session;
# `wine-run.sh --stop` ends the Xvfb and the wineserver that it started.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=${SALVENOR_WINEPREFIX:-$root/build/win32/wineprefix}
export WINEPREFIX=$prefix WINEARCH=${SALVENOR_WINEARCH:-win32} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# export-check started by the plug-in has no console and would wait in a box for its verdict
# to be read: no box in the tests unless one asks for it.
export EXPORT_CHECK_BOX_SECONDS=${EXPORT_CHECK_BOX_SECONDS-0}
# Debian's wine starts the 32-bit loader whenever wine32 is there; a 64-bit prefix needs the
# 64-bit one, which starts 32-bit programs in the prefix by itself.
wine=wine
[ "$WINEARCH" = win64 ] && wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
timeout_s=120

stop() {
  [ -d "$prefix" ] && wineserver -k 2>/dev/null
  if [ -f "$prefix.xvfb.pid" ]; then
    kill "$(cat "$prefix.xvfb.pid")" 2>/dev/null
    rm -f "$prefix.xvfb.pid" "$prefix.display"
  fi
  return 0
}

case "${1:-}" in
  --stop) stop; exit 0 ;;
  --timeout) timeout_s=$2; shift 2 ;;
esac
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--timeout S] PROGRAM [ARGS...]" >&2; exit 2; }

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
# One display for the session.
if ! { [ -f "$prefix.xvfb.pid" ] && kill -0 "$(cat "$prefix.xvfb.pid")" 2>/dev/null; }; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! >"$prefix.xvfb.pid"
    echo ":$n" >"$prefix.display"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi
export DISPLAY=$(cat "$prefix.display")
if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  timeout 180 "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager Wine waits about 2 s whenever a managed window is
  # hidden; unmanaged windows make every box and dialog quick.
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  if [ -n "${SALVENOR_COMPONENT:-}" ]; then
    timeout 60 "$wine" regsvr32 /s "$SALVENOR_COMPONENT" >/dev/null 2>&1 || { echo "regsvr32 failed" >&2; exit 3; }
  fi
  touch "$prefix/.ready"
fi
. "$here/wine_fonts.sh"
wine_fonts "$prefix"
flock -u 9
WINEDEBUG=${SALVENOR_WINEDEBUG:--all} timeout -k 5 "$timeout_s" "$wine" "$@"
