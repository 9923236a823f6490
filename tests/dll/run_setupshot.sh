#!/usr/bin/env bash
# Opens the real setup dialog under Wine, as scripts/screenshot does, and fails
# when its picture could not be trusted: a substitute font, a close box without
# its glyph, or a label wider than its control (setupshot.exe's checks).
#   run_setupshot.sh WINE-RUN setupshot.exe salvenor.dll WORK-FOLDER
set -u
wine_run=$1 shot=$2 dll=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_prefix.sh"
unmanaged "$wine_run"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
printf '[OutputSCP]\r\nExportApplication=<C:\\Program Files\\Export\\export.exe>\r\n' >"$work/settings.ini"
touch "$work/done"   # cancel the dialog as soon as it is checked
"$wine_run" --timeout 90 "$shot" "$(winpath "$dll")" "$(winpath "$work/settings.ini")" \
  "$(winpath "$work/rect.txt")" "$(winpath "$work/done")" >"$work/output.txt" 2>&1
status=$?
tr -d '\r' <"$work/output.txt"
checks=$(grep -c '^ok ' "$work/output.txt")
if [ $status != 0 ] || [ "$checks" -lt 13 ] || grep -q '^FAIL' "$work/output.txt"; then
  echo "FAIL setupshot exit status $status, $checks checks passed (13 expected)"
  exit 1
fi
echo "setup dialog: font, close box and every label as the picture needs them"
