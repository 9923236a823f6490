#!/usr/bin/env bash
# Under Wine, in a prefix of its own with imageprocess.dll registered by regsvr32: the type
# library read back against the table of operations, registration results with the classes
# root redirected, and a two-page document built by VBScript and by JScript through cscript
# (late binding: CreateObject, GetIDsOfNames, Invoke), which libtiff must read as two pages;
# and IDispatch driven directly with the argument forms and mistakes of script hosts.
#   check_scripting.sh TYPELIB_PROBE REGISTER_PROBE DISPATCH_PROBE IMAGEPROCESS_DLL SAMPLES WORKDIR
set -u -o pipefail
typelib_probe=$1 register_probe=$2 dispatch_probe=$3 dll=$4 samples=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../wine/wine-run.sh --timeout 60"
export SALVENOR_WINEPREFIX=$work/prefix SALVENOR_COMPONENT=$dll
rm -rf "$work" && mkdir -p "$work/docs" || exit 1
trap '"$here/../wine/wine-run.sh" --stop' EXIT
. "$here/../wine/lib.sh"

$run "$typelib_probe" | tr -d '\r' || fail "typelib_probe"
$run "$register_probe" "$(win "$dll")" | tr -d '\r' || fail "register_probe"
doc=$work/docs/dispatch.tif
$run "$dispatch_probe" "$(win "$doc")" "$(win "$samples/gray8_small.tif")" | tr -d '\r' || fail "dispatch_probe"
n=$(tiffinfo "$doc" 2>/dev/null | grep -c '^TIFF Directory at offset')
[ "$n" -eq 4 ] || fail "dispatch_probe: tiffinfo reads $n pages, expected 4"

# engine script, first page, second page
cases=(
  "vbs g4_a4_200dpi_p1.tif gray8_small.tif"
  "js jpeg_small.tif g4_a4_200dpi_p2.tif"
)
for c in "${cases[@]}"; do
  read -r engine first second <<<"$c"
  doc=$work/docs/two_pages_$engine.tif
  $run cscript.exe //nologo "$(win "$here/scripting/two_pages.$engine")" "$(win "$doc")" \
    "$(win "$samples/$first")" "$(win "$samples/$second")" | tr -d '\r' || fail "cscript two_pages.$engine"
  n=$(tiffinfo "$doc" 2>/dev/null | grep -c '^TIFF Directory at offset')
  [ "$n" -eq 2 ] || fail "$engine: tiffinfo reads $n pages in $(basename "$doc"), expected 2"
  widths=$(tiffinfo "$doc" 2>/dev/null | grep -o 'Image Width: [0-9]*' | tr '\n' ' ')
  expected=$( (tiffinfo "$samples/$first"; tiffinfo "$samples/$second") 2>/dev/null | grep -o 'Image Width: [0-9]*' | tr '\n' ' ')
  [ "$widths" = "$expected" ] || fail "$engine: pages are [$widths], expected [$expected]"
done

[ $failures -eq 0 ] && echo "scripting: type library, registration and cscript documents checked" || exit 1
