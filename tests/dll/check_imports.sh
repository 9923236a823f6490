#!/usr/bin/env bash
# The DLL depends on system DLLs only: nothing a stock Windows lacks.
#   check_imports.sh OBJDUMP salvenor.dll
set -eu
objdump=$1 dll=$2
dlls=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort -u)
[ -n "$dlls" ] || { echo "FAIL no import table found"; exit 1; }
bad=0
for d in $dlls; do
  case "$d" in
    kernel32.dll|user32.dll|comdlg32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|advapi32.dll|gdi32.dll) ;;
    api-ms-win-crt-*.dll|ucrtbase.dll) ;;
    *) echo "FAIL imports $d"; bad=1 ;;
  esac
done
[ $bad = 0 ] || exit 1
echo "imports:" $dlls
