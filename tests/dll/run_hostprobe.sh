#!/usr/bin/env bash
# Runs hostprobe.exe on the built DLL under Wine and compares its output, byte
# for byte, with the expected one.
#   run_hostprobe.sh WINE-RUN hostprobe.exe salvenor.dll WORK-FOLDER EXPECTED SAMPLES
set -u
wine_run=$1 probe=$2 dll=$3 work=$4 expected=$5 samples=$6
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_prefix.sh"
unmanaged "$wine_run"
. "$(dirname "$0")/../wine/lib.sh"
# One run: 0 when the output is the expected one, 1 otherwise (with what differed).
probe_once() {
  "$wine_run" --timeout 280 "$probe" "$(win "$dll")" "$(win "$work")" "$(win "$samples")" >"$work/output.txt" 2>"$work/stderr.txt"
  local status=$?
  if [ $status != 0 ]; then
    echo "FAIL hostprobe exit status $status"; cat "$work/output.txt" "$work/stderr.txt"; return 1
  fi
  if ! cmp -s "$expected" "$work/output.txt"; then
    echo "FAIL output differs from $expected:"
    diff "$expected" "$work/output.txt"
    return 1
  fi
}
# Under load, Wine has now and then ended the real setup dialog early (once in about a dozen
# full runs; cause not found). A fault of the plug-in shows in both runs.
if ! probe_once; then
  echo "hostprobe: run again once"
  rm -rf "$work" && mkdir -p "$work"
  probe_once || exit 1
fi
echo "hostprobe: output as expected ($(wc -l <"$expected") lines)"
