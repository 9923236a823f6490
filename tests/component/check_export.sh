#!/usr/bin/env bash
# export-check on a good batch folder and on broken ones; each case gives its exit code
# and a line of its output that must appear.
#   check_export.sh EXPORT_CHECK BUILD_DOCUMENT SAMPLES WORKDIR
set -u
check=$1 build=$2 samples=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
g4a=$samples/g4_a4_200dpi_p1.tif g4b=$samples/g4_a4_200dpi_p2.tif gray=$samples/gray8_small.tif

image_line() {  # a valid IMAGES.DAT line with extra fields
  printf '"I06v";"01";"0000000012";"%010d";"0000000003";"%010d";"01234";"   INV042 ";"    12345 ";"0000000250";"0000000100";"0000000002";"0000000123";"F";"1";"0";"0";"alpha";"beta"\r\n' "$1" "$1"
}

# make_batch NAME: a batch of two documents (3 pages and 1 page) with its two index files.
make_batch() {
  local b=$work/$1
  mkdir -p "$b"
  "$build" "$b/00000001.TIF" "$g4a" "$gray" "$g4b" || exit 1
  "$build" "$b/00000002.TIF" "$g4b" || exit 1
  printf 'MIRSAK;%s\\00000001.TIF;"Invoice";"";;;"Say ""hi"""\r\n' "$b" >"$b/INDEX.DAT"
  printf 'MIRSAK;%s\\00000002.TIF;\r\n' "$b" >>"$b/INDEX.DAT"
  : >"$b/IMAGES.DAT"
  for i in 0 1 2 3; do image_line "$i" >>"$b/IMAGES.DAT"; done
  echo "$b"
}

# expect NAME CODE TEXT ARGUMENT: runs export-check on ARGUMENT.
expect() {
  local name=$1 code=$2 text=$3 arg=$4 out rc
  out=$("$check" "$arg" 2>&1); rc=$?
  if [ "$rc" -ne "$code" ]; then echo "FAIL $name: exit $rc, expected $code"; echo "$out"; failures=$((failures + 1)); return; fi
  if ! grep -qF -- "$text" <<<"$out"; then echo "FAIL $name: no line with '$text'"; echo "$out"; failures=$((failures + 1)); return; fi
  echo "ok   $name"
}

good=$(make_batch good)
expect good 0 "batch OK" "PLOXA,$good\\INDEX.DAT,12"
expect good-pages 0 "00000001.TIF: 3 pages" "PLOXA,$good\\INDEX.DAT,12"
expect good-count 0 "image lines: 4" "PLOXA,$good\\INDEX.DAT,12"
expect no-index 0 "no document index" "PLOXA,,12"
expect no-argument 0 "nothing to check" ""
expect bad-argument 2 "not PLOXA" "EXPORT,$good\\INDEX.DAT,1"

b=$(make_batch missing); rm "$b/00000002.TIF"
expect missing-document 1 "00000002.TIF is missing" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch pages); image_line 4 >>"$b/IMAGES.DAT"
expect wrong-page-count 1 "the documents hold 4 pages but IMAGES.DAT has 5 image lines" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch notiff); head -c 100 "$g4a" >"$b/00000002.TIF"
expect broken-document 1 "00000002.TIF is not a valid multi-page TIFF" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch lf); printf 'MIRSAK;%s\\00000002.TIF;\n' "$b" >>"$b/INDEX.DAT"
expect lf-line 1 "line 3 has a bare CR or LF" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch badimage); printf '"I06v";"01";"12"\r\n' >>"$b/IMAGES.DAT"
expect bad-image-line 1 "IMAGES.DAT line 5: field 3" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch noimages); rm "$b/IMAGES.DAT"
expect no-images 0 "no IMAGES.DAT" "PLOXA,$b\\INDEX.DAT,1"
expect missing-index 1 "cannot read the document index" "PLOXA,$work\\nowhere\\INDEX.DAT,1"

# The log and the exit code chosen by the environment come before any check.
log=$work/export.log
rc=0; EXPORT_CHECK_LOG=$log EXPORT_CHECK_EXIT=-1 "$check" "PLOXA,C:\\OUT\\B1\\INDEX.DAT,12" >/dev/null || rc=$?
[ $rc -eq 255 ] || { echo "FAIL exit code -1: got $rc"; failures=$((failures + 1)); }
EXPORT_CHECK_LOG=$log EXPORT_CHECK_EXIT=3 "$check" "PLOXA,,7"; rc=$?
[ $rc -eq 3 ] || { echo "FAIL exit code 3: got $rc"; failures=$((failures + 1)); }
printf 'PLOXA,C:\\OUT\\B1\\INDEX.DAT,12\nPLOXA,,7\n' | cmp -s - "$log" || { echo "FAIL log:"; cat "$log"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "export-check: all cases passed" || exit 1
