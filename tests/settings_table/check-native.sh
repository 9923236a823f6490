#!/usr/bin/env bash
# check-native.sh PROGRAM EXPECTED WORKDIR: runs the native settings table in a
# fresh folder and compares its lines with the expected ones byte for byte.
set -u
program=$1 expected=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 2
"$program" "$(printf '%s' "$work" | tr / '\\')" >"$work.out" || { echo "settings-table failed" >&2; exit 1; }
cmp "$expected" "$work.out" || { diff "$expected" "$work.out" | head -40; exit 1; }
