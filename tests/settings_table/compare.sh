#!/usr/bin/env bash
# compare.sh NATIVE_PROGRAM WINDOWS_PROGRAM WORKDIR: runs the settings table with
# the posix backend and with the real Win32 profile calls under Wine, each in its
# own fresh folder, and compares the printed lines and every file byte for byte.
# Lines that start with '~' are cases where Wine itself differs from Windows;
# the table says why, and they and their files are left out.
set -u
native=$1 windows=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$native" ] || { echo "no native settings-table at $native: build the native preset first" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work/native" "$work/wine" || exit 2
"$native" "$(printf '%s' "$work/native" | tr / '\\')" >"$work/native.out" || { echo "native run failed" >&2; exit 1; }
"$here/../wine/wine-run.sh" --timeout 60 "$windows" "Z:$(printf '%s' "$work/wine" | tr / '\\')" >"$work/wine.out" \
  || { echo "Wine run failed" >&2; exit 1; }
status=0
grep '^=' "$work/native.out" >"$work/native.cmp"
grep '^=' "$work/wine.out" >"$work/wine.cmp"
[ -s "$work/native.cmp" ] || { echo "no compared lines" >&2; exit 1; }
cmp "$work/native.cmp" "$work/wine.cmp" || { diff "$work/native.cmp" "$work/wine.cmp" | head -40; status=1; }
skipped=$(grep '^~' "$work/native.out" | cut -c2-3 | tr '\n' ' ')
for n in $(cut -c2-3 "$work/native.cmp"); do
  a="$work/native/$n.ini" b="$work/wine/$n.ini"
  if [ -e "$a" ] || [ -e "$b" ]; then
    if ! [ -e "$a" ] || ! [ -e "$b" ]; then echo "case $n: file only on one side" >&2; status=1; continue; fi
    cmp "$a" "$b" || { echo "case $n: files differ" >&2; status=1; }
  fi
done
for f in "$work/native"/*.ini "$work/wine"/*.ini; do
  [ -e "$f" ] || continue
  n=$(basename "$f" .ini)
  grep -q "^=$n " "$work/native.cmp" || case " $skipped " in *" $n "*) ;; *) echo "unexpected file $f" >&2; status=1 ;; esac
done
exit $status
