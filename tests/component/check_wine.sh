#!/usr/bin/env bash
# Under Wine, in a prefix of its own with imageprocess.dll registered by regsvr32: builds a
# document through COM (ProgID, IImageProcess), checks it with libtiff's tools here, compares
# it byte for byte with the native build's document, and runs export-check.exe on a batch.
#   check_wine.sh COM_CLIENT EXPORT_CHECK IMAGEPROCESS_DLL SAMPLES FIXTURES WORKDIR NATIVE_BUILD
set -u -o pipefail
client=$1 check=$2 dll=$3 samples=$4 fixtures=$5 work=$6 native=$7
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../wine/wine-run.sh --timeout 60"
export SALVENOR_WINEPREFIX=$work/prefix SALVENOR_COMPONENT=$dll
rm -rf "$work" && mkdir -p "$work/batch" || exit 1
trap '"$here/../wine/wine-run.sh" --stop' EXIT
. "$here/../wine/lib.sh"

pages=("$samples/g4_a4_200dpi_p1.tif" "$samples/gray8_small.tif" "$samples/jpeg_small.tif"
       "$fixtures/big_endian.tif" "$fixtures/tiled.tif" "$samples/g4_a4_200dpi_p2.tif")
winpages=()
for p in "${pages[@]}"; do winpages+=("$(win "$p")"); done
doc=$work/batch/00000001.TIF
$run "$client" "$(win "$doc")" "${winpages[@]}" | tr -d '\r' || fail "com_client"
n=$(tiffinfo "$doc" 2>/dev/null | grep -c '^TIFF Directory at offset')
[ "$n" -eq ${#pages[@]} ] || fail "tiffinfo reads $n pages, expected ${#pages[@]}"
tags=$(tiffdump "$doc" 2>/dev/null | grep -c '^33535 (0x82ff) UNDEFINED (7) ')
[ "$tags" -eq ${#pages[@]} ] || fail "tag 33535 on $tags pages"
if [ -x "$native/tests/component/build_document" ]; then
  "$native/tests/component/build_document" "$work/native.tif" "${pages[@]}" || fail "native build_document"
  cmp "$doc" "$work/native.tif" || fail "the document made under Wine differs from the native one"
else
  echo "note: no native build at $native; the byte comparison is left out"
fi

# A document that the component did not begin (a plain TIFF made elsewhere) takes a page with
# SubIFDs and a page after it, as the native build's does.
cp "$fixtures/corpus/le_g4.tif" "$work/plain.tif" && cp "$work/plain.tif" "$work/plain_native.tif" || fail "copy"
later=("$fixtures/corpus/le_subifds.tif" "$samples/jpeg_small.tif")
$run "$client" --append "$(win "$work/plain.tif")" "$(win "${later[0]}")" "$(win "${later[1]}")" | tr -d '\r' ||
  fail "com_client --append after a page with SubIFDs"
info=$(tiffinfo "$work/plain.tif" 2>/dev/null)
n=$(( $(grep -c '^TIFF Directory at offset' <<<"$info") - $(grep -c '^--- SubIFD [0-9]* of chain' <<<"$info") ))
[ "$n" -eq 3 ] || fail "tiffinfo reads $n pages of the appended plain TIFF, expected 3"
if [ -x "$native/tests/component/build_document" ]; then
  "$native/tests/component/build_document" --append "$work/plain_native.tif" "${later[@]}" || fail "native --append"
  cmp "$work/plain.tif" "$work/plain_native.tif" || fail "the appended plain TIFF differs from the native one"
fi

# A batch of one document; IMAGES.DAT with one line per page.
$run "$client" "$(win "$work/batch/00000002.TIF")" "$(win "${pages[0]}")" | tr -d '\r' >/dev/null || fail "com_client 2"
printf 'MIRSAK;%s\\00000001.TIF;"a"\r\nMIRSAK;%s\\00000002.TIF;\r\n' "$(win "$work/batch")" "$(win "$work/batch")" >"$work/batch/INDEX.DAT"
: >"$work/batch/IMAGES.DAT"
for i in $(seq 1 $((${#pages[@]} + 1))); do
  printf '"I06v";"01";"0000000012";"0000000001";"0000000003";"0000000001";"01234";"   INV042 ";"    12345 ";"0000000250";"0000000100";"0000000002";"0000000123";"F";"1";"0";"0"\r\n' >>"$work/batch/IMAGES.DAT"
done
out=$($run "$check" "PLOXA,$(win "$work/batch")\\INDEX.DAT,12" | tr -d '\r'); rc=$?
echo "$out"
[ $rc -eq 0 ] && grep -q 'batch OK' <<<"$out" || fail "export-check.exe on the good batch (exit $rc)"
rm "$work/batch/00000002.TIF"
out=$($run "$check" "PLOXA,$(win "$work/batch")\\INDEX.DAT,12" | tr -d '\r'); rc=$?
[ $rc -eq 1 ] && grep -q '00000002.TIF is missing' <<<"$out" || fail "export-check.exe on a missing document (exit $rc)"
# A copy of the batch folder is checked where it is: its own files, not those that INDEX.DAT names.
rm -rf "$work/moved" && cp -r "$work/batch" "$work/moved" && $run "$client" "$(win "$work/batch/00000002.TIF")" "$(win "${pages[0]}")" >/dev/null
out=$($run "$check" "PLOXA,$(win "$work/moved")\\INDEX.DAT,12" | tr -d '\r'); rc=$?
[ $rc -eq 1 ] && grep -qF "$(win "$work/moved")\\00000002.TIF is missing" <<<"$out" &&
  grep -qF "folder: INDEX.DAT line 1 names the folder $(win "$work/batch"); the files read are in $(win "$work/moved")" <<<"$out" ||
  { echo "$out"; fail "export-check.exe on a copied batch folder (exit $rc)"; }

[ $failures -eq 0 ] && echo "wine: component and export-check checked" || exit 1
