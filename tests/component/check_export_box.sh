#!/usr/bin/env bash
# export-check started as the plug-in starts it (detached, without a console) under Wine:
# its report goes to %TEMP%\export-check\<batch>.txt and its verdict to a box, which
# EXPORT_CHECK_BOX_SECONDS closes after that many seconds (0: none is shown). Started with an
# output, it prints its report there and writes no file. Rows: seconds, the shortest and
# longest time the batch end may take.
#   check_export_box.sh CAPTURE_HOST PLUGIN EXPORT_CHECK WORKDIR
set -u -o pipefail
host=$1 plugin=$2 check=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
run="$here/../wine/wine-run.sh"
export SALVENOR_WINEPREFIX=$work/prefix
trap '"$run" --stop' EXIT
. "$here/../wine/lib.sh"
"$run" --timeout 180 cmd /c exit 0 || { echo "FAIL: no Wine prefix"; exit 1; }
cat >"$work/batch.script" <<'SCRIPT'
mkdir ${ROOT}\out
write ${ROOT}\capture.ini "[OutputSPTIF]\r\nDocIndex=<1>\r\nImgIndex=<1>\r\n[OutputSCP]\r\nExportApplication=<${EXPORT}>\r\n"
settings ${ROOT}\capture.ini
appopen
process startbtc root=${ROOT}\out batch=B0001 export=12
process endbtc
SCRIPT

rows=("0 0 3" "3 3 30")
for row in "${rows[@]}"; do
  read -r seconds least most <<<"$row"
  rm -rf "$work/root" && mkdir -p "$work/root"
  find "$work/prefix/drive_c/users" -path '*/export-check/B0001.txt' -delete 2>/dev/null
  start=$SECONDS
  EXPORT_CHECK_BOX_SECONDS=$seconds "$run" --timeout 60 "$host" --plugin "$(win "$plugin")" --root "$(win "$work/root")" \
    --samples "$(win "$work")" --export "$(win "$check")" "$(win "$work/batch.script")" >"$work/host.out" 2>&1 ||
    { cat "$work/host.out"; fail "box after $seconds s: the batch did not play"; }
  took=$((SECONDS - start))
  report=$(find "$work/prefix/drive_c/users" -path '*/export-check/B0001.txt' | head -1)
  if [ -z "$report" ]; then
    fail "box after $seconds s: no report in %TEMP%\\export-check\\B0001.txt"
  elif ! tr -d '\r' <"$report" | grep -q '^batch OK$'; then
    fail "box after $seconds s: the report does not end with the verdict: $(cat "$report")"
  elif [ $took -lt "$least" ] || [ $took -gt "$most" ]; then
    fail "box after $seconds s: the batch end took $took s, not $least to $most"
  else
    echo "ok: box after $seconds s: the report in ${report#"$work/prefix/"}, the batch end took $took s"
  fi
done

# With an output (here a pipe), the report goes there and no file is written.
find "$work/prefix/drive_c/users" -path '*/export-check/*' -delete 2>/dev/null
out=$(EXPORT_CHECK_BOX_SECONDS= "$run" --timeout 30 "$check" "$(win "$work/root/out/B0001")" | tr -d '\r')
grep -q '^batch OK$' <<<"$out" && [ -z "$(find "$work/prefix/drive_c/users" -path '*/export-check/*' -type f)" ] &&
  echo "ok: with an output: the report there, no file, no box" || fail "with an output: $out"

[ $failures -eq 0 ] && echo "export-check's box: all cases passed" || exit 1
