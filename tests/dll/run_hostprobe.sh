#!/usr/bin/env bash
# Runs hostprobe.exe on the built DLL under Wine and compares its output, byte
# for byte, with the expected one.
#   run_hostprobe.sh WINE-RUN hostprobe.exe salvenor.dll WORK-FOLDER EXPECTED SAMPLES
set -u
wine_run=$1 probe=$2 dll=$3 work=$4 expected=$5 samples=$6
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_prefix.sh"
unmanaged "$wine_run"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
"$wine_run" --timeout 280 "$probe" "$(winpath "$dll")" "$(winpath "$work")" "$(winpath "$samples")" >"$work/output.txt" 2>"$work/stderr.txt"
status=$?
if [ $status != 0 ]; then
  echo "FAIL hostprobe exit status $status"; cat "$work/output.txt" "$work/stderr.txt"; exit 1
fi
if ! cmp -s "$expected" "$work/output.txt"; then
  echo "FAIL output differs from $expected:"
  diff "$expected" "$work/output.txt"
  exit 1
fi
echo "hostprobe: output as expected ($(wc -l <"$expected") lines)"
