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

# expect NAME CODE TEXT ARGUMENT: runs export-check on ARGUMENT. TEXT written as !TEXT must not appear.
expect() {
  local name=$1 code=$2 text=$3 arg=$4 out rc
  out=$("$check" "$arg" 2>&1); rc=$?
  if [ "$rc" -ne "$code" ]; then echo "FAIL $name: exit $rc, expected $code"; echo "$out"; failures=$((failures + 1)); return; fi
  if [ "${text:0:1}" = '!' ]; then
    if grep -qF -- "${text:1}" <<<"$out"; then echo "FAIL $name: a line with '${text:1}'"; echo "$out"; failures=$((failures + 1)); return; fi
  elif ! grep -qF -- "$text" <<<"$out"; then echo "FAIL $name: no line with '$text'"; echo "$out"; failures=$((failures + 1)); return; fi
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
expect broken-document-why 1 "  why: directory outside the file" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch lf); printf 'MIRSAK;%s\\00000002.TIF;\n' "$b" >>"$b/INDEX.DAT"
expect lf-line 1 "line 3 has a bare CR or LF" "PLOXA,$b\\INDEX.DAT,1"

b=$(make_batch cut); head -c -2 "$b/INDEX.DAT" >"$b/cut" && mv "$b/cut" "$b/INDEX.DAT"
expect cut-line 1 "line 2 does not end with CR LF" "PLOXA,$b\\INDEX.DAT,1"
b=$(make_batch cut-quoted); head -n 1 "$b/INDEX.DAT" >"$b/cut" && printf 'MIRSAK;%s\\00000002.TIF;"Inv' "$b" >>"$b/cut" &&
  mv "$b/cut" "$b/INDEX.DAT"
expect cut-in-quotes 1 "line 2 does not end with CR LF (it is cut inside a quoted value)" "PLOXA,$b\\INDEX.DAT,1"
b=$(make_batch unclosed); printf 'MIRSAK;%s\\00000002.TIF;"Inv\r\n' "$b" >>"$b/INDEX.DAT"
expect unclosed-quote 1 "line 3 does not end with CR LF (a quote is never closed)" "PLOXA,$b\\INDEX.DAT,1"
b=$(make_batch badimage); printf '"I06v";"01";"12"\r\n' >>"$b/IMAGES.DAT"
expect bad-image-line 1 "IMAGES.DAT line 5: field 3" "PLOXA,$b\\INDEX.DAT,1"
b=$(make_batch flag17); sed -i '4s/"1";"0";"0";"alpha"/"1";"0";"1";"alpha"/' "$b/IMAGES.DAT"
expect image-field-17 1 'IMAGES.DAT line 4: field 17 has the unexpected value "1"' "PLOXA,$b\\INDEX.DAT,1"

# An ended batch (the plug-in started its export application) ends with whole lines.
b=$(make_batch images-cut); printf '"I06v";"01";"00' >>"$b/IMAGES.DAT"
expect images-extra-cut-line 1 "IMAGES.DAT: line 5 does not end with CR LF" "PLOXA,$b\\INDEX.DAT,1"
expect images-extra-cut-verdict 1 "batch INCONSISTENT: 1 errors" "PLOXA,$b\\INDEX.DAT,1"

# The last directory's link is a document's last 4 bytes: a cut of 1 to 4 of them is a fault.
for n in 1 2 3 4; do
  b=$(make_batch "link-cut-$n"); truncate -s "-$n" "$b/00000002.TIF"
  expect "document-cut-by-$n" 1 "00000002.TIF is not a valid multi-page TIFF" "PLOXA,$b\\INDEX.DAT,1"
done

# A batch folder given by itself may not have ended (the host stopped during it). What a stop
# leaves at the end (the last line of either index file cut, image lines of a document whose
# index line is not written yet, the last document cut) is an interruption, exit code 3, with
# the whole documents and what to do; anything else is damage, and given as PLOXA (an ended
# batch) the same folder is inconsistent. Rows: name, what is done to a fresh batch, exit code,
# a text of the output.
interrupted_rows=(
  "whole|:|0|batch OK"
  "index-cut|truncate -s -5 \$b/INDEX.DAT|3|batch INTERRUPTED"
  "index-cut-whole|truncate -s -5 \$b/INDEX.DAT|3|  \$b/00000001.TIF, 3 pages"
  "open-document|image_line 4 >>\$b/IMAGES.DAT; image_line 5 >>\$b/IMAGES.DAT|3|whole documents: 2"
  "open-document-told|image_line 4 >>\$b/IMAGES.DAT|3|whole documents: 2"
  "images-cut|printf '\"I06v\";\"01\";\"00' >>\$b/IMAGES.DAT|3|what to do: move the folder \$b aside"
  "last-document-cut|truncate -s -1 \$b/00000002.TIF; image_line 4 >>\$b/IMAGES.DAT|3|whole documents: 1"
  "first-document-missing|rm \$b/00000001.TIF|1|batch INCONSISTENT: 2 errors"
  "image-line-missing|sed -i '\$d' \$b/IMAGES.DAT|1|batch INCONSISTENT"
  "bad-middle-line|sed -i '1s/\"F\"/\"X\"/' \$b/IMAGES.DAT|1|batch INCONSISTENT"
)
for row in "${interrupted_rows[@]}"; do
  IFS='|' read -r name change code text <<<"$row"
  b=$(make_batch "folder-$name")
  eval "$change"
  expect "folder-$name" "$code" "$(eval "echo \"$text\"")" "$b"
  [ "$code" -eq 3 ] && expect "folder-$name-as-ended" 1 "batch INCONSISTENT" "PLOXA,$b\\INDEX.DAT,1"
done

b=$(make_batch noimages); rm "$b/IMAGES.DAT"
expect no-images 0 "no IMAGES.DAT" "PLOXA,$b\\INDEX.DAT,1"
expect missing-index 1 "cannot read the document index" "PLOXA,$work\\nowhere\\INDEX.DAT,1"

expect same-folder 0 "!folder:" "PLOXA,$good\\INDEX.DAT,12"

# A batch folder copied elsewhere is checked where it is, whatever INDEX.DAT's paths name.
# copy_batch NAME: a copy of a fresh batch NAME-original, whose folder stays as it is.
copy_batch() {
  local original
  original=$(make_batch "$1-original")
  cp -r "$original" "$work/$1" && echo "$work/$1"
}
b=$(copy_batch moved); rm -r "$work/moved-original"
expect moved 0 "batch OK" "PLOXA,$b\\INDEX.DAT,1"
expect moved-told 0 "folder: INDEX.DAT line 1 names the folder $work/moved-original; the files read are in $b" \
  "PLOXA,$b\\INDEX.DAT,1"
expect moved-pages 0 "$b\\00000001.TIF: 3 pages" "PLOXA,$b\\INDEX.DAT,1"
b=$(copy_batch copy-missing); rm "$b/00000002.TIF"
expect copy-missing 1 "document $b\\00000002.TIF is missing" "PLOXA,$b\\INDEX.DAT,1"
b=$(copy_batch copy-cut); head -c "$(($(stat -c %s "$b/00000001.TIF") / 2))" "$b/00000001.TIF" >"$b/cut" &&
  mv "$b/cut" "$b/00000001.TIF"
expect copy-cut 1 "document $b\\00000001.TIF is not a valid multi-page TIFF" "PLOXA,$b\\INDEX.DAT,1"
b=$(copy_batch copy-images); image_line 4 >>"$b/IMAGES.DAT"
expect copy-images 1 "the documents hold 4 pages but IMAGES.DAT has 5" "PLOXA,$b\\INDEX.DAT,1"
# Two lines that name one file, in two folders, are one document of the folder checked.
b=$(make_batch two-folders); printf 'MIRSAK;C:\\Elsewhere\\00000002.TIF;\r\n' >>"$b/INDEX.DAT"
expect two-folders 0 "folder: INDEX.DAT line 3 names the folder C:\\Elsewhere; the files read are in $b" \
  "PLOXA,$b\\INDEX.DAT,1"
expect two-folders-once 0 "documents: 2" "PLOXA,$b\\INDEX.DAT,1"

# The log and the exit code chosen by the environment come before any check.
log=$work/export.log
rc=0; EXPORT_CHECK_LOG=$log EXPORT_CHECK_EXIT=-1 "$check" "PLOXA,C:\\OUT\\B1\\INDEX.DAT,12" >/dev/null || rc=$?
[ $rc -eq 255 ] || { echo "FAIL exit code -1: got $rc"; failures=$((failures + 1)); }
EXPORT_CHECK_LOG=$log EXPORT_CHECK_EXIT=3 "$check" "PLOXA,,7"; rc=$?
[ $rc -eq 3 ] || { echo "FAIL exit code 3: got $rc"; failures=$((failures + 1)); }
printf 'PLOXA,C:\\OUT\\B1\\INDEX.DAT,12\nPLOXA,,7\n' | cmp -s - "$log" || { echo "FAIL log:"; cat "$log"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "export-check: all cases passed" || exit 1
