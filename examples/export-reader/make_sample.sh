#!/usr/bin/env bash
# Makes sample/ again: plays sample.script with the native capture-host, in a
# folder where the root C:\Scans names a real folder (the portable backend turns
# every \ into /), so that INDEX.DAT names the files as a workstation would;
# then writes the reader's expected reading. Read the differences before
# committing them.
#   examples/export-reader/make_sample.sh [NATIVE-BUILD]   (default build/native)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/native}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$build/host/capture-host" --root 'C:\Scans' --samples "$root/tests/fixtures" \
   --transcript transcript.txt "$here/sample.script")
rm -rf "$here/sample"
mkdir -p "$here/sample"
cp -r "$work/C:/Scans/B0001" "$here/sample/B0001"
cp "$work/C:/Scans/capture.ini" "$here/sample/capture.ini"
(cd "$here/sample" && python3 "$here/export_reader.py" --settings capture.ini B0001 >expected-reading.txt) || true
cat "$here/sample/expected-reading.txt"
