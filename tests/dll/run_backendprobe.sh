#!/usr/bin/env bash
# Runs backendprobe.exe under Wine in a fresh work folder.
#   run_backendprobe.sh WINE-RUN backendprobe.exe salvenor.dll WORK-FOLDER
set -u
wine_run=$1 probe=$2 dll=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_prefix.sh"
unmanaged "$wine_run"
. "$(dirname "$0")/../wine/lib.sh"
# A folder in which no file can be made, where the file system lets one say so (chattr +i):
# the settings file there is left to the platform's writer.
locked=$work/locked
mkdir -p "$locked" && printf '[S]\r\nk=1\r\n' >"$locked/r.ini"
chattr +i "$locked" 2>/dev/null || rm -rf "$locked"
"$wine_run" --timeout 120 "$probe" "$(win "$work")" "$(win "$dll")" 2>"$work/stderr.txt"
status=$?
[ -d "$locked" ] && chattr -i "$locked"
exit $status
