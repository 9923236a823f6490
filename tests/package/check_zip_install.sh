#!/usr/bin/env bash
# The zip on a fresh Wine prefix, installed as docs/install.md says: unpack, copy the two
# DLLs into the host's output-format folder, register with the 32-bit regsvr32, check the
# keys and run the smoke check; then unregister, check that no key of the component is left
# and that the smoke check now fails, and delete the files.
#   check_zip_install.sh VERSION_PROBE OBJDUMP VERSION ZIP WORKDIR
set -u -o pipefail
probe=$1 objdump=$2 version=$3 zip=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$here/install_lib.sh"

unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: unzip"; exit 1; }
pkg=$work/unpacked/salvenor-$version-win32
for f in salvenor.dll imageprocess.dll x64/imageprocess.dll README.md CHANGELOG.md docs/install.md docs/file-formats.md \
         tools/capture-host.exe tools/export-check.exe tools/page-check.exe tools/smoke/smoke.cmd tools/smoke/smoke.script \
         tools/smoke/samples/g4_a4_200dpi_p1.tif examples/export-reader/export_reader.py; do
  [ -f "$pkg/$f" ] || fail "the zip lacks $f"
done
check_stripped "$pkg/salvenor.dll" "$pkg/imageprocess.dll" "$pkg/tools/capture-host.exe" "$pkg/tools/export-check.exe" \
               "$pkg/tools/page-check.exe"
# page-check from the package, on the sample scan: kept every way, exit 0.
checked=$("$run" --timeout 60 "$(win "$pkg/tools/page-check.exe")" "$(win "$pkg/tools/smoke/samples/g4_a4_200dpi_p1.tif")" | tr -d '\r')
[ $? -eq 0 ] && [ "$(grep -c ': kept$' <<<"$checked")" -eq 3 ] && pass "page-check keeps the sample page every way" ||
  fail "page-check on the sample page: $checked"

# The host's output-format folder, as on 64-bit Windows: blanks and parentheses in the path.
folder='C:\Program Files (x86)\Capture Host\Output Formats'
"$run" --timeout 60 cmd /c mkdir "$folder" >/dev/null 2>&1
unix_folder="$drive_c/Program Files (x86)/Capture Host/Output Formats"
[ -d "$unix_folder" ] || { echo "FAIL: no folder $unix_folder"; exit 1; }
cp "$pkg/salvenor.dll" "$pkg/imageprocess.dll" "$unix_folder/"
smoke=$(win "$pkg/tools/smoke/smoke.cmd")
run_smoke "$smoke" "C:\\Program Files (x86)\\Capture Host" fail "that folder holds no plug-in" \
  'no salvenor.dll in "C:\Program Files (x86)\Capture Host"'
user_temp="C:\\\\users\\\\$(whoami)\\\\Temp"
run_smoke "$smoke" "$folder" fail "the component is not registered yet" \
  'text="Creation of ImageProcess Object Failed (ACARC, StartDoc" style=0x00000040 answer=ok (unexpected)' \
  "gray8_small.tif\\nto $user_temp\\\\salvenor-smoke\\\\root\\\\out\\\\SMOKE\\\\00000100.TIF\\nfailed" \
  'capture-host ended with exit status 3: the plug-in showed a message box'

"$run" --timeout 60 'C:\windows\system32\regsvr32.exe' /s "$folder\\imageprocess.dll" &&
  pass "regsvr32 registered the component" || fail "regsvr32 (exit $?)"
check_registered "$folder\\imageprocess.dll"
check_versions "$unix_folder"
run_smoke "$smoke" "$folder" pass

"$run" --timeout 60 'C:\windows\system32\regsvr32.exe' /u /s "$folder\\imageprocess.dll" &&
  pass "regsvr32 /u unregistered the component" || fail "regsvr32 /u (exit $?)"
check_unregistered
run_smoke "$smoke" "$folder" fail "the component is unregistered" \
  'text="Creation of ImageProcess Object Failed (ACARC, StartDoc"' 
rm "$unix_folder/salvenor.dll" "$unix_folder/imageprocess.dll"
[ -z "$(ls -A "$unix_folder")" ] || fail "files left in the output-format folder: $(ls -A "$unix_folder")"

[ $failures -eq 0 ] && echo "zip: installed, checked and removed" || { echo "FAIL: $failures checks"; exit 1; }
