#!/usr/bin/env bash
# check-native.sh PROGRAM EXPECTED WORKDIR: runs the native settings table in a
# fresh folder, then its double-byte cases (code page 932) and its backend cases
# each in another, and compares their lines with the expected ones byte for byte.
set -u
program=$1 expected=$2 work=$3
rm -rf "$work" "$work-932" "$work-backend" && mkdir -p "$work" "$work-932" "$work-backend" || exit 2
"$program" "$(printf '%s' "$work" | tr / '\\')" >"$work.out" || { echo "settings-table failed" >&2; exit 1; }
"$program" "$(printf '%s' "$work-932" | tr / '\\')" 932 >>"$work.out" || { echo "settings-table 932 failed" >&2; exit 1; }
"$program" "$(printf '%s' "$work-backend" | tr / '\\')" backend >>"$work.out" || { echo "settings-table backend failed" >&2; exit 1; }
cmp "$expected" "$work.out" || { diff "$expected" "$work.out" | head -40; exit 1; }
