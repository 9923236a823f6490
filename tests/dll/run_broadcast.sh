#!/usr/bin/env bash
# The wait for a started program under Wine, when that program broadcasts a sent message
# before it ends: at batch end, and for the setup dialog's test run of a chosen program.
# The host's thread has a top-level window (its owner window, and the dialog) that must
# answer; a wait that answers nothing ends only at the time limit.
#   run_broadcast.sh WINE-RUN capture-host.exe salvenor.dll broadcaster.exe WORK-FOLDER
set -u
wine_run=$1 host=$2 dll=$3 program=$4 work=$5
rm -rf "$work" && mkdir -p "$work/root"
. "$(dirname "$0")/wine_prefix.sh"
unmanaged "$wine_run"
. "$(dirname "$0")/../wine/lib.sh"
log=$work/broadcast.log
cat >"$work/broadcast.script" <<SCRIPT
strict on
write \${ROOT}\\s.ini "[OutputSPTIF]\\r\\nDocIndex=<1>\\r\\nImgIndex=<1>\\r\\nResetType=<1>\\r\\n[OutputSCP]\\r\\nExportApplication=<\${PROGRAM}>\\r\\n"
settings \${ROOT}\\s.ini
env BROADCAST_LOG \${LOG}
appopen
display root=\${ROOT} batch=B1
process startbtc root=\${ROOT} batch=B1 export=5
process endbtc
dialog file "\${PROGRAM}"
dialog click browse
dialog enter
appsetup
SCRIPT
# The time limit is the test: 60 s is far more than the two runs of the program need.
"$wine_run" --timeout 60 "$host" --plugin "$(win "$dll")" --root "$(win "$work/root")" \
  --set "PROGRAM=$(win "$program")" --set "LOG=$(win "$log")" \
  --transcript "$(win "$work/transcript.txt")" "$(win "$work/broadcast.script")" >"$work/stdout.txt" 2>&1
status=$?
expected="answered: PLOXA,$(win "$work/root")\\B1\\INDEX.DAT,5
answered: "
actual=$(tr -d '\r' <"$log" 2>/dev/null)
if [ $status -ne 0 ] || [ "$actual" != "$expected" ]; then
  echo "FAILED: capture-host exits $status (124: the time limit); the program's log:"
  printf '%s\n' "$actual"
  echo "transcript:"; cat "$work/transcript.txt" 2>/dev/null
  exit 1
fi
echo "both waits answered the broadcast: passed"
