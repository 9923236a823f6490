#!/usr/bin/env bash
# check-native.sh PROGRAM EXPECTED WORKDIR: runs the native settings table in a
# fresh folder, then its double-byte cases (code page 932) and its backend cases
# each in another, and compares their lines with the expected ones byte for byte.
# Each run is made once more over the unit tests' recording platform, whose
# lines and files must be the portable backend's (of the backend cases, whose
# files it keeps in memory, the lines).
set -u
program=$1 expected=$2 work=$3
status=0
winpath() { printf '%s' "$1" | tr / '\\'; }
for run in "" -932 -backend -recording -recording-932 -recording-backend; do
  rm -rf "$work$run" && mkdir -p "$work$run" || exit 2
done
"$program" "$(winpath "$work")" >"$work.out" || { echo "settings-table failed" >&2; exit 1; }
"$program" "$(winpath "$work-932")" 932 >>"$work.out" || { echo "settings-table 932 failed" >&2; exit 1; }
"$program" "$(winpath "$work-backend")" backend >>"$work.out" || { echo "settings-table backend failed" >&2; exit 1; }
cmp "$expected" "$work.out" || { diff "$expected" "$work.out" | head -40; status=1; }

# recorded RUN [ARGUMENT]: the run over the recording platform, against the backend's.
recorded() {
  local run=$1; shift
  "$program" "$(winpath "$work-recording$run")" "$@" recording >"$work-recording$run.out" ||
    { echo "settings-table $* recording failed" >&2; status=1; return; }
  rm -rf "$work$run" && mkdir -p "$work$run" || exit 2
  "$program" "$(winpath "$work$run")" "$@" >"$work$run.alone" || { status=1; return; }
  cmp "$work$run.alone" "$work-recording$run.out" ||
    { echo "recording platform$run: lines differ from the backend's" >&2; diff "$work$run.alone" "$work-recording$run.out" | head -20; status=1; }
  [ "$run" = -backend ] && return
  diff -r "$work$run" "$work-recording$run" >&2 || { echo "recording platform$run: files differ from the backend's" >&2; status=1; }
}
recorded ""
recorded -932 932
recorded -backend backend
exit $status
