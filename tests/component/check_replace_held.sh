#!/usr/bin/env bash
# Under Wine: a start over a document that a second Wine process holds open (replace_probe).
#   check_replace_held.sh REPLACE_PROBE SAMPLES WORKDIR
set -u -o pipefail
probe=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine/lib.sh"
rm -rf "$work" && mkdir -p "$work/batch" || exit 1
"$here/../wine/wine-run.sh" --timeout 90 "$probe" "$(win "$work/batch/00000001.TIF")" \
  "$(win "$samples/g4_a4_200dpi_p1.tif")" | tr -d '\r'
