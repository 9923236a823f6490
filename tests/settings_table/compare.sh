#!/usr/bin/env bash
# compare.sh NATIVE_PROGRAM WINDOWS_PROGRAM WORKDIR: runs the settings table with
# the posix backend and with the real Win32 profile calls under Wine, each in its
# own fresh folder, and compares the printed lines and every file byte for byte.
# Lines that start with '~' are cases where Wine itself differs from Windows;
# the table says why, and they and their files are left out. The double-byte
# cases run a second time with code page 932: set by the table natively, taken
# from a Japanese locale under Wine; the backend cases (names in folders, the
# number field of the setup dialog) a third time. The profile cases run once more under Wine
# with the platform's own writer in place of the replacement of the whole file: both must leave
# the same files byte for byte.
set -u
native=$1 windows=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$native" ] || { echo "no native settings-table at $native: build the native preset first" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 2
status=0

# wine_table OUT [932] [ARGUMENT...]: the Windows build's table in OUT/wine, its lines in
# OUT/wine.out; with 932 in a Japanese locale.
wine_table() {
  local out=$1 locale=; shift
  [ "${1:-}" = 932 ] && locale=ja_JP.UTF-8
  env ${locale:+LC_ALL=$locale} "$here/../wine/wine-run.sh" --timeout 60 "$windows" \
    "Z:$(printf '%s' "$out/wine" | tr / '\\')" "$@" >"$out/wine.out" 2>"$out/wine.err"
}

# compare_run NAME [932]: one run of the table in both builds, compared.
compare_run() {
  local name=$1 n a b f skipped; shift
  local out=$work/$name
  mkdir -p "$out/native" "$out/wine"
  "$native" "$(printf '%s' "$out/native" | tr / '\\')" "$@" >"$out/native.out" || { echo "$name: native run failed" >&2; status=1; return; }
  wine_table "$out" "$@" || { echo "$name: Wine run failed" >&2; cat "$out/wine.err" >&2; status=1; return; }
  grep '^=' "$out/native.out" >"$out/native.cmp"
  grep '^=' "$out/wine.out" >"$out/wine.cmp"
  [ -s "$out/native.cmp" ] || { echo "$name: no compared lines" >&2; status=1; return; }
  cmp "$out/native.cmp" "$out/wine.cmp" || { diff "$out/native.cmp" "$out/wine.cmp" | head -40; status=1; }
  skipped=$(grep '^~' "$out/native.out" | cut -c2-3 | tr '\n' ' ')
  for n in $(cut -c2-3 "$out/native.cmp"); do
    a="$out/native/$n.ini" b="$out/wine/$n.ini"
    if [ -e "$a" ] || [ -e "$b" ]; then
      if ! [ -e "$a" ] || ! [ -e "$b" ]; then echo "$name case $n: file only on one side" >&2; status=1; continue; fi
      cmp "$a" "$b" || { echo "$name case $n: files differ" >&2; status=1; }
    fi
  done
  for f in "$out/native"/*.ini "$out/wine"/*.ini; do
    [ -e "$f" ] || continue
    n=$(basename "$f" .ini)
    grep -q "^=$n " "$out/native.cmp" || case " $skipped " in *" $n "*) ;; *) echo "unexpected file $f" >&2; status=1 ;; esac
  done
}

# compare_in_place NAME [932]: the table once more under Wine with every write the platform's own
# call; its lines and files must be those that the replacement left in NAME's Wine run.
compare_in_place() {
  local name=$1 n; shift
  local out=$work/$name-in-place ran=$work/$name
  mkdir -p "$out/wine"
  wine_table "$out" "$@" in-place || { echo "$name in place: Wine run failed" >&2; cat "$out/wine.err" >&2; status=1; return; }
  grep '^=' "$out/wine.out" >"$out/wine.cmp"
  cmp "$ran/wine.cmp" "$out/wine.cmp" || { echo "$name: the platform's writer and the replacement differ" >&2; diff "$ran/wine.cmp" "$out/wine.cmp" | head -40; status=1; }
  for n in $(cut -c2-3 "$out/wine.cmp"); do
    if [ -e "$ran/wine/$n.ini" ] || [ -e "$out/wine/$n.ini" ]; then
      cmp "$ran/wine/$n.ini" "$out/wine/$n.ini" || { echo "$name case $n: the replaced file is not the platform writer's" >&2; status=1; }
    fi
  done
}

compare_run single-byte
compare_run double-byte 932
compare_run backend backend
compare_in_place single-byte
compare_in_place double-byte 932
exit $status
