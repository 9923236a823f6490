#!/usr/bin/env bash
# The installer on a fresh Wine prefix, run silently as deployment tools run it: an earlier
# version first (built here from the same files with one file more), then this version over
# it (the earlier one's files and keys must go, the new ones come), the smoke check from the
# installed folder, this version over itself, and the uninstaller: no file of its own, no
# key of the component and no uninstall key may be left. It is installed (/D) into the
# host's output-format folder, which holds a file of the host's own that must stay.
#   check_installer.sh VERSION_PROBE OBJDUMP VERSION SETUP STAGE CMAKE MAKENSIS CMAKE_DIR WORKDIR
set -u -o pipefail
probe=$1 objdump=$2 version=$3 setup=$4 stage=$5 cmake=$6 makensis=$7 cmake_dir=$8 work=$9
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$here/install_lib.sh"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\salvenor'
product_key='HKLM\Software\salvenor'
folder='C:\Program Files\Capture Host\Output Formats'
unix_folder="$drive_c/Program Files/Capture Host/Output Formats"
mkdir -p "$unix_folder" && echo "the host's own" >"$unix_folder/host-format.dll"

# The earlier version: the same files, a lower version and a file that this one no longer has.
earlier=0.0.1
cp -r "$stage" "$work/earlier-stage" && echo "from the earlier version" >"$work/earlier-stage/tools/obsolete.txt"
"$cmake" -DSTAGE="$work/earlier-stage" -DVERSION=$earlier -DMAKENSIS="$makensis" -DNSI="$cmake_dir/installer.nsi" \
  -DOUT="$work/salvenor-$earlier-setup.exe" -P "$cmake_dir/make_installer.cmake" >/dev/null ||
  { echo "FAIL: the earlier installer could not be built"; exit 1; }

# Runs a setup or uninstaller silently with the command line as a deployment tool gives it
# (PROGRAM /S [/D=FOLDER], the folder unquoted as NSIS wants it), from a batch file so that
# no quoting of Wine's comes between. The uninstaller hands over to a copy of itself, so the
# run ends when every program of the prefix has ended.
silent() {
  printf '@"%s" /S%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" "${2:+ $2}" >"$work/silent.cmd"
  "$run" --timeout 120 cmd /c "$(win "$work/silent.cmd")"; local rc=$?
  WINEPREFIX=$work/prefix timeout 60 wineserver -w
  return $rc
}
installed_version() { reg_value "$uninstall_key" DisplayVersion; }
# Every file of the stage (this version) is installed, byte for byte.
check_files() {
  local f missing=0
  while IFS= read -r f; do
    cmp -s "$stage/$f" "$unix_folder/$f" || { fail "installed $f differs or is missing"; missing=1; }
  done < <(cd "$stage" && find . -type f -printf '%P\n')
  [ $missing -eq 0 ] && pass "every file of $version installed"
}

silent "$(win "$work/salvenor-$earlier-setup.exe")" "/D=$folder" && pass "setup $earlier /S /D=..." || fail "setup $earlier /S (exit $?)"
[ "$(installed_version)" = "$earlier" ] || fail "uninstall key shows '$(installed_version)', expected $earlier"
[ -f "$unix_folder/tools/obsolete.txt" ] || fail "the earlier version's own file is not installed"
check_registered "$folder\\imageprocess.dll"

silent "$(win "$setup")" && pass "setup $version /S over $earlier" || fail "setup $version /S over $earlier (exit $?)"
[ "$(installed_version)" = "$version" ] && pass "uninstall key shows $version" ||
  fail "uninstall key shows '$(installed_version)', expected $version"
[ -e "$unix_folder/tools/obsolete.txt" ] && fail "the earlier version's file was left behind"
check_files
check_stripped "$unix_folder/salvenor.dll" "$unix_folder/imageprocess.dll"
check_registered "$folder\\imageprocess.dll"
check_versions "$unix_folder"
run_smoke "$folder\\tools\\smoke\\smoke.cmd" "$folder" pass

silent "$(win "$setup")" && pass "setup $version /S over itself" || fail "setup $version /S over itself (exit $?)"
check_files
check_registered "$folder\\imageprocess.dll"

quiet=$(reg_value "$uninstall_key" QuietUninstallString)
[ "$quiet" = "\"$folder\\uninstall.exe\" /S" ] || fail "QuietUninstallString is '$quiet'"
silent "$folder\\uninstall.exe" && pass "uninstall.exe /S" || fail "uninstall.exe /S (exit $?)"
check_unregistered
key_exists "$uninstall_key" && fail "the uninstall key is left"
key_exists "$product_key" && fail "$product_key is left"
left=$(cd "$unix_folder" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./host-format.dll " ] && pass "only the host's own file is left in $folder" || fail "left in $folder: $left"

# A component deleted by hand: the uninstaller must still remove the rest.
silent "$(win "$setup")" '/D=C:\again' || fail "setup /D=C:\again (exit $?)"
rm -f "$drive_c/again/imageprocess.dll"
silent 'C:\again\uninstall.exe' && pass "uninstall.exe /S without the component's file" ||
  fail "uninstall.exe /S without the component's file (exit $?)"
[ -e "$drive_c/again" ] && fail "left in C:\again: $(cd "$drive_c/again" && find . -mindepth 1 | tr '\n' ' ')"
key_exists "$uninstall_key" && fail "the uninstall key is left after uninstalling without the component's file"

# A component that regsvr32 cannot register: the setup must say so by its exit code.
mkdir -p "$work/broken-stage" && cp -r "$stage/." "$work/broken-stage/" && echo "not a DLL" >"$work/broken-stage/imageprocess.dll"
"$cmake" -DSTAGE="$work/broken-stage" -DVERSION=$version -DMAKENSIS="$makensis" -DNSI="$cmake_dir/installer.nsi" \
  -DOUT="$work/broken-setup.exe" -P "$cmake_dir/make_installer.cmake" >/dev/null || fail "the broken installer could not be built"
silent "$(win "$work/broken-setup.exe")" '/D=C:\broken'; rc=$?
[ $rc -eq 3 ] && pass "setup with an unregistrable component ends with exit code 3" || fail "setup with an unregistrable component: exit $rc, expected 3"

[ $failures -eq 0 ] && echo "installer: installed, upgraded, checked and removed" || { echo "FAIL: $failures checks"; exit 1; }
