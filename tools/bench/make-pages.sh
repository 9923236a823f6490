#!/usr/bin/env bash
# make-pages.sh MAKE-FIXTURE OUT: the benchmark's larger pages, made from the
# small samples the same way every time (single-threaded ImageMagick, seeded
# noise), each with the sample's tag 33535 so that the image index reads it:
#   OUT/jpeg_a4_200dpi.tif   A4 at 200 dpi, RGB as YCbCr JPEG q75, one strip (about 570 KB)
#   OUT/gray8_a4_200dpi.tif  A4 at 200 dpi, 8-bit gray LZW, 64-row strips (about 2.4 MB)
set -euo pipefail
fixture=$1 out=$2
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
im=/usr/bin/convert  # ImageMagick's; another convert may come first on PATH
export MAGICK_THREAD_LIMIT=1
mkdir -p "$out"
tmp=$(mktemp -d "$out/tmp.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

page() {  # SAMPLE NOISE PNM-TYPE TIFFCP-OPTIONS... NAME
  local sample=$samples/$1 noise=$2 type=$3 name=${*: -1}
  local options=("${@:4:$#-4}")
  "$im" "$sample" -quiet -filter triangle -resize '1654x2339!' -seed 7 -attenuate "$noise" +noise Gaussian \
    -depth 8 ${type:+-colorspace "$type"} "$tmp/page.pnm" 2>/dev/null
  ppm2tiff -c none -R 200 "$tmp/page.pnm" "$tmp/raw.tif"
  tiffcp "${options[@]}" "$tmp/raw.tif" "$tmp/$name"
  "$fixture" get "$sample" 33535 >"$tmp/tag.bin"
  "$fixture" set "$tmp/$name" 33535 --file "$tmp/tag.bin" >/dev/null
  mv "$tmp/$name" "$out/$name"
}
page jpeg_small.tif 0.52 "" -c jpeg:75 -r 2339 jpeg_a4_200dpi.tif
page gray8_small.tif 0.04 Gray -c lzw -r 64 gray8_a4_200dpi.tif
