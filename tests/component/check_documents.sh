#!/usr/bin/env bash
# Builds a document from every kind of page and checks it with libtiff's tools:
# tiffinfo reads every page, each page split out compares equal to its source (tiffcmp
# where it can decode, and the raw data dumped by tiffinfo -d -r always), and tiffdump
# shows tag 33535 on every page.
#   check_documents.sh BUILD_DOCUMENT SAMPLES FIXTURES WORKDIR
set -u
build=$1 samples=$2 fixtures=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/../wine/lib.sh"

# source page | does tiffcmp decode it (strips, not subsampled JPEG)
pages=(
  "$samples/g4_a4_200dpi_p1.tif|yes"
  "$samples/gray8_small.tif|yes"
  "$samples/jpeg_small.tif|no"
  "$fixtures/tiled.tif|no"
  "$fixtures/big_endian.tif|yes"
  "$fixtures/multi_ifd.tif|yes"
  "$fixtures/pointer_tags.tif|yes"
  "$fixtures/entries_99.tif|yes"
  "$samples/g4_a4_200dpi_p2.tif|yes"
)
sources=()
for p in "${pages[@]}"; do sources+=("${p%|*}"); done
doc=$work/00000001.TIF
"$build" "$doc" "${sources[@]}" || { echo "FAIL: build_document"; exit 1; }

tiffinfo -D "$doc" >"$work/info.txt" 2>"$work/info.err" || fail "tiffinfo -D exits non-zero"
grep -v 'Warning, Unknown field' "$work/info.err" | grep . && fail "tiffinfo reported problems"
# EXIF, GPS and SubIFD directories are printed as directories too, each after its own line.
nested=$(grep -cE '^--- (EXIF|GPS) directory|^--- SubIFD [0-9]+ of chain' "$work/info.txt")
n=$(( $(grep -c '^TIFF Directory at offset' "$work/info.txt") - nested ))
[ "$n" -eq ${#pages[@]} ] || fail "tiffinfo reads $n pages, expected ${#pages[@]}"

tags=$(tiffdump "$doc" | grep -c '^33535 (0x82ff) UNDEFINED (7) ')
[ "$tags" -eq ${#pages[@]} ] || fail "tiffdump shows tag 33535 on $tags pages, expected ${#pages[@]}"

(cd "$work" && tiffsplit "$doc" page_ 2>/dev/null) || fail "tiffsplit of the document"
split=("$work"/page_*.tif)
[ ${#split[@]} -eq ${#pages[@]} ] || fail "tiffsplit gave ${#split[@]} pages"
raw() { tiffinfo -d -r "$1" 2>/dev/null | grep -v '^TIFF Directory at offset'; }
for i in "${!pages[@]}"; do
  src=${pages[$i]%|*} cmp=${pages[$i]#*|} page=${split[$i]:-missing}
  # The source split the same way: its first page, with what tiffsplit keeps of it.
  (cd "$work" && rm -f src_*.tif && tiffsplit "$src" src_ 2>/dev/null)
  if [ "$cmp" = yes ]; then
    tiffcmp "$work/src_aaa.tif" "$page" >/dev/null 2>&1 || fail "tiffcmp: page $((i + 1)) differs from $src"
  fi
  raw "$page" | grep -qE '^ *(Strip|Tile) 0:' || fail "tiffinfo dumps no data of page $((i + 1))"
  cmp -s <(raw "$work/src_aaa.tif") <(raw "$page") || fail "raw data: page $((i + 1)) differs from $src"
done
rm -f "$work"/src_*.tif
[ $failures -eq 0 ] && echo "all ${#pages[@]} pages checked" || exit 1
