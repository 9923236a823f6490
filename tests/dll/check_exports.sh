#!/usr/bin/env bash
# The DLL's export table: the module name and exactly the expected names: the
# ten entry points, undecorated, and the class's default constructor (in this
# compiler's ABI one constructor has two symbols, complete and base object) and
# copy assignment.
#   check_exports.sh OBJDUMP salvenor.dll
set -eu
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll")
name=$(printf '%s\n' "$dump" | sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+[[:space:]]\+//p' | head -1)
if [ "$name" != "salvenor.dll" ]; then
  echo "FAIL module name in the export table: [$name]"; exit 1
fi
# The rows of the name pointer table: "[ n] +base[ o] name".
got=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]\+\][[:space:]]\+\(+base\[[[:space:]]*[0-9]\+\][[:space:]]\+[0-9a-f]\+[[:space:]]\+\)\?\([^[:space:]]\+\)$/\2/p' | LC_ALL=C sort)
want=$(LC_ALL=C sort <<'NAMES'
OutputFormatVersion
OutputFormatDescription
OutputFormatLabel
OutputFormatMode
OutputFormatAppOpen
OutputFormatAppClose
OutputFormatAppSetup
OutputFormatDisplay
OutputFormatBtcValidate
OutputFormatProcess
_ZN9CSalvenorC1Ev
_ZN9CSalvenorC2Ev
_ZN9CSalvenoraSERKS_
NAMES
)
if [ "$got" != "$want" ]; then
  echo "FAIL exported names differ (expected, got):"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || true
  exit 1
fi
echo "exports: salvenor.dll with the $(printf '%s\n' "$want" | wc -l) expected names"
