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
. "$(dirname "$0")/../wine/lib.sh"
printf '[OutputSCP]\r\nExportApplication=<C:\\Program Files\\Export\\export.exe>\r\n' >"$work/settings.ini"
touch "$work/done"   # cancel the dialog as soon as it is checked
# One run of the checks: 0 when every one holds.
shot_once() {
  "$wine_run" --timeout 90 "$shot" "$(win "$dll")" "$(win "$work/settings.ini")" \
    "$(win "$work/rect.txt")" "$(win "$work/done")" >"$work/output.txt" 2>&1
  local status=$?
  tr -d '\r' <"$work/output.txt"
  local checks
  checks=$(grep -c '^ok ' "$work/output.txt")
  if [ $status != 0 ] || [ "$checks" -lt 13 ] || grep -q '^FAIL' "$work/output.txt"; then
    echo "FAIL setupshot exit status $status, $checks checks passed (13 expected)"
    return 1
  fi
}
# Once in about a dozen full runs the dialog came up in the System font; a second run has
# always had the prefix's fonts. A dialog that really lacks them fails both.
if ! shot_once; then
  echo "setup dialog: run again once"
  shot_once || exit 1
fi
echo "setup dialog: font, close box and every label as the picture needs them"
