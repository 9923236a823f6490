#!/usr/bin/env bash
# The installer on a fresh 64-bit Wine prefix (Debian's wine64): both builds of the component
# registered, each in its own view of the registry; a 64-bit cscript builds a two-page
# document through IDispatch with the x86-64 server, a 32-bit one with the 32-bit server, and
# the 32-bit plug-in passes the smoke check with the 32-bit server; the uninstaller removes
# both registrations, also when both files of the component were deleted by hand.
#   check_win64.sh VERSION SETUP SAMPLES WORKDIR
set -u -o pipefail
version=$1 setup=$2 samples=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
export SALVENOR_WINEARCH=win64
start=$SECONDS
. "$here/install_lib.sh"
echo "64-bit prefix ready in $((SECONDS - start)) s"
[ -d "$drive_c/windows/syswow64" ] || { echo "FAIL: the prefix is not a 64-bit one"; exit 1; }

folder='C:\Program Files (x86)\Capture Host\Output Formats'
unix_folder="$drive_c/Program Files (x86)/Capture Host/Output Formats"
x64_dll="$folder\\salvenor\\x64\\imageprocess.dll"
# The registry as a 32-bit or a 64-bit program sees it: each view's own reg.exe (Wine's
# "reg /reg:32" does not show the keys that both views share, such as the ProgID's).
reg_exe() { [ "$1" = 32 ] && echo 'C:\windows\syswow64\reg.exe' || echo 'C:\windows\system32\reg.exe'; }
# reg_view VIEW KEY [VALUE]: the value in the 32-bit or the 64-bit view.
reg_view() {
  local args=(/ve)
  [ $# -ge 3 ] && args=(/v "$3")
  "$run" --timeout 30 "$(reg_exe "$1")" query "$2" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -1
}
check_view() {
  local view=$1 path=$2 got
  got=$(reg_view "$view" "HKCR\\CLSID\\$clsid\\InprocServer32")
  [ "${got,,}" = "${path,,}" ] && pass "$view-bit view: class registered to $got" || fail "$view-bit view: class registered to '$got', expected '$path'"
  got=$(reg_view "$view" "HKCR\\ACLib.ImageProcess\\CLSID")
  [ "$got" = "$clsid" ] && pass "$view-bit view: ProgID names the class" || fail "$view-bit view: ProgID gives '$got'"
}

# cscript at $1 builds $2 (Windows path) from two sample pages through the ProgID.
build_document() {
  local cscript=$1 doc=$2 name=$3 out
  rm -f "$work/$name.tif"
  printf '%s\r\n' 'Set ip = CreateObject("ACLib.ImageProcess")' \
    "r1 = ip.StartMultiTiff(\"$doc\", \"$(win "$samples/g4_a4_200dpi_p1.tif")\")" \
    "r2 = ip.AppendMultiTiff(\"$doc\", \"$(win "$samples/g4_a4_200dpi_p2.tif")\")" \
    'WScript.Echo "start " & r1 & " append " & r2' >"$work/$name.vbs"
  out=$("$run" --timeout 60 "$cscript" //nologo "$(win "$work/$name.vbs")" 2>&1 | tr -d '\r')
  local pages
  pages=$(tiffinfo "$work/$name.tif" 2>/dev/null | grep -c '^TIFF Directory')
  [ "$pages" = 2 ] && grep -q '^start [0-9]* append [0-9]*$' <<<"$out" &&
    pass "$cscript built a document of 2 pages through IDispatch ($out)" ||
    fail "$cscript: '$out', $pages pages in $name.tif"
}

t=$SECONDS
printf '@"%s" /S /D=%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$(win "$setup")" "$folder" >"$work/setup.cmd"
"$run" --timeout 120 cmd /c "$(win "$work/setup.cmd")" && pass "setup /S on 64-bit Windows ($((SECONDS - t)) s)" || fail "setup /S (exit $?)"
[ -f "$unix_folder/salvenor/x64/imageprocess.dll" ] || fail "no salvenor\\x64\\imageprocess.dll installed"
check_view 32 "$folder\\imageprocess.dll"
check_view 64 "$x64_dll"

build_document 'C:\windows\system32\cscript.exe' "$(win "$work/doc64.tif")" doc64
build_document 'C:\windows\syswow64\cscript.exe' "$(win "$work/doc32.tif")" doc32
# The 32-bit plug-in in the 32-bit capture-host: only a 32-bit server can be created in it.
run_smoke "$folder\\salvenor\\tools\\smoke\\smoke.cmd" "$folder" pass

t=$SECONDS
quiet=$(reg_view 32 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\salvenor' QuietUninstallString)
printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$quiet" >"$work/uninstall.cmd"
"$run" --timeout 120 cmd /c "$(win "$work/uninstall.cmd")" && pass "uninstall ($quiet, $((SECONDS - t)) s)" || fail "uninstall (exit $?)"
# check_no_keys WHEN: no key of the component in either view.
check_no_keys() {
  local view k left
  for view in 32 64; do
    left=0
    for k in "HKCR\\ACLib.ImageProcess" "HKCR\\CLSID\\$clsid" "HKCR\\TypeLib\\$libid" "HKCR\\Interface\\$iid"; do
      "$run" --timeout 30 "$(reg_exe $view)" query "$k" >/dev/null 2>&1 && { fail "$1, $view-bit view: $k is left"; left=1; }
    done
    [ $left -eq 0 ] && pass "$1, $view-bit view: no key of the component is left"
  done
}
check_no_keys "uninstalled"
left=$(cd "$unix_folder" && find . -type f | tr '\n' ' ')
[ "$left" = "./salvenor/uninstall.exe " ] && pass "only the running uninstaller is left, for the next restart" || fail "left: $left"

# Both builds of the component deleted by hand: regsvr32 /u cannot run them, so the
# uninstaller removes the keys that name them itself, in both views.
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
WINEPREFIX=$work/prefix timeout 60 wineserver -w
"$run" --timeout 120 cmd /c "$(win "$work/setup.cmd")" || fail "setup /S again (exit $?)"
check_view 64 "$x64_dll"
rm -f "$unix_folder/imageprocess.dll" "$unix_folder/salvenor/x64/imageprocess.dll"
"$run" --timeout 120 cmd /c "$(win "$work/uninstall.cmd")" && pass "uninstall without the component's two files" ||
  fail "uninstall without the component's two files (exit $?)"
check_no_keys "uninstalled without the component's files"

echo "64-bit checks took $((SECONDS - start)) s"
[ $failures -eq 0 ] && echo "win64: both components registered, used and removed" || { echo "FAIL: $failures checks"; exit 1; }
