#!/usr/bin/env bash
# The installer on a fresh Wine prefix, run silently as deployment tools run it. It is
# installed (/D) into the host's output-format folder, which already holds files of the
# host's own, some of the same names as the package's: not one of them may change. An
# earlier version first (built here from the same files with one file more), then this
# version over it, the smoke check, this version over itself, the uninstaller through the
# registered QuietUninstallString (it must have finished when it returns). Then the exit
# codes: a name taken, a changed file, a failed unregistration, a component deleted by hand
# (its keys go too; another copy's registration stays), a host's own uninstall.exe beside an
# install whose uninstaller is gone (never run), an upgrade over an edited file (refused with
# nothing changed), a quoted /D=, an unregistrable component.
#   check_installer.sh VERSION_PROBE OBJDUMP VERSION SETUP STAGE CMAKE MAKENSIS CMAKE_DIR INSTALL_FILES WORKDIR
set -u -o pipefail
probe=$1 objdump=$2 version=$3 setup=$4 stage=$5 cmake=$6 makensis=$7 cmake_dir=$8 install_files=$9 work=${10}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
start=$SECONDS
. "$here/install_lib.sh"
echo "prefix ready in $((SECONDS - start)) s"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\salvenor'
product_key='HKLM\Software\salvenor'
folder='C:\Program Files\Capture Host\Output Formats'
unix_folder="$drive_c/Program Files/Capture Host/Output Formats"
# The host's own files, among them names that the package has too.
host_files=(host-format.dll README.md CHANGELOG.md uninstall.exe docs/install.md tools/export-check.exe
            salvenor-notes.txt)
for f in "${host_files[@]}"; do
  mkdir -p "$(dirname "$unix_folder/$f")" && echo "the host's own $f" >"$unix_folder/$f"
done
# Every file and folder below $1 with its content's hash, sorted.
snapshot() { (cd "$1" && find . -mindepth 1 \( -type f -printf '%P ' -exec sha256sum {} \; -o -type d -printf '%P/\n' \) |
              awk '{print $1 (NF > 1 ? " " $2 : "")}' | LC_ALL=C sort); }
host_snapshot=$(snapshot "$unix_folder")
check_host_files() {
  local f changed=0
  for f in "${host_files[@]}"; do
    [ "$(cat "$unix_folder/$f" 2>/dev/null)" = "the host's own $f" ] || { fail "$1: the host's $f changed or is gone"; changed=1; }
  done
  [ $changed -eq 0 ] && pass "$1: the host's ${#host_files[@]} files are as they were"
}
# NSIS's temporary folders (ns*.tmp, ~nsu*.tmp) and our own in the prefix's temporary folders.
temp_left() { find "$drive_c/users" "$drive_c/windows/temp" -maxdepth 3 \( -iname 'ns*.tmp' -o -iname '~nsu*' -o -iname 'salvenor*' \) 2>/dev/null | sort; }

# The earlier version: the same files, a lower version and a file that this one no longer has.
earlier=0.0.1
cp -r "$stage" "$work/earlier-stage" && echo "from the earlier version" >"$work/earlier-stage/tools/obsolete.txt"
# make_installer STAGE VERSION OUT
make_installer() {
  "$cmake" -DSTAGE="$1" -DVERSION="$2" -DMAKENSIS="$makensis" -DNSI_DIR="$cmake_dir" -DINSTALL_FILES="$install_files" \
    -DOUT="$3" -P "$cmake_dir/make_installer.cmake" >/dev/null
}
make_installer "$work/earlier-stage" $earlier "$work/salvenor-$earlier-setup.exe" ||
  { echo "FAIL: the earlier installer could not be built"; exit 1; }

# Runs a command line as a deployment tool gives it (PROGRAM /S [/D=FOLDER], the folder
# unquoted as NSIS wants it), from a batch file so that no quoting of Wine's comes between,
# and gives its exit code. It does not wait for other programs: what it started must have
# ended when it returns.
# Lines of `set NAME=VALUE` in $silent_env come first.
silent_env=()
silent_line() {
  { for e in "${silent_env[@]}"; do printf '@set "%s"\r\n' "$e"; done
    printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1"; } >"$work/silent.cmd"
  "$run" --timeout 120 cmd /c "$(win "$work/silent.cmd")"
}
silent() { silent_line "\"$1\" /S${2:+ $2}"; }
installed_version() { reg_value "$uninstall_key" DisplayVersion; }
# Every file of the stage (this version) is installed, byte for byte: the DLLs in the folder,
# the rest in salvenor\; and salvenor\installed-files.txt lists each with its hash.
check_files() {
  local dir=$1 f to missing=0
  while IFS= read -r f; do
    to=salvenor/$f
    [[ "$f" =~ ^[^/]+\.dll$ ]] && to=$f
    cmp -s "$stage/$f" "$dir/$to" || { fail "installed $to differs or is missing"; missing=1; }
  done < <(cd "$stage" && find . -type f -printf '%P\n')
  (cd "$dir" && tr -d '\r' <salvenor/installed-files.txt | sed 's#\\#/#g' | sha256sum --quiet -c) ||
    { fail "salvenor\\installed-files.txt does not match the installed files"; missing=1; }
  [ $missing -eq 0 ] && pass "every file of $version installed, $(wc -l <"$dir/salvenor/installed-files.txt") listed with their hashes"
}

temp_before=$(temp_left)
silent "$(win "$work/salvenor-$earlier-setup.exe")" "/D=$folder" && pass "setup $earlier /S /D=..." || fail "setup $earlier /S (exit $?)"
[ "$(installed_version)" = "$earlier" ] || fail "uninstall key shows '$(installed_version)', expected $earlier"
[ -f "$unix_folder/salvenor/tools/obsolete.txt" ] || fail "the earlier version's own file is not installed"
check_registered "$folder\\imageprocess.dll"
check_host_files "setup $earlier"

silent "$(win "$setup")" && pass "setup $version /S over $earlier" || fail "setup $version /S over $earlier (exit $?)"
[ "$(installed_version)" = "$version" ] && pass "uninstall key shows $version" ||
  fail "uninstall key shows '$(installed_version)', expected $version"
[ -e "$unix_folder/salvenor/tools/obsolete.txt" ] && fail "the earlier version's file was left behind"
check_files "$unix_folder"
check_host_files "setup $version over $earlier"
check_stripped "$unix_folder/salvenor.dll" "$unix_folder/imageprocess.dll"
check_registered "$folder\\imageprocess.dll"
check_versions "$unix_folder"
run_smoke "$folder\\salvenor\\tools\\smoke\\smoke.cmd" "$folder" pass
# As a deployment tool starts it, through cmd /c: the whole line in one more pair of
# quotes, which cmd takes off (with the quoted paths alone it would cut the line at their
# first quote and last one).
smoke_out=$(silent_line "cmd /c \"\"$folder\\salvenor\\tools\\smoke\\smoke.cmd\" \"$folder\"\"" 2>&1); rc=$?
smoke_out=$(tr -d '\r' <<<"$smoke_out")
[ $rc -eq 0 ] && grep -q '^SMOKE TEST PASSED$' <<<"$smoke_out" && pass "smoke check through cmd /c \"\"...smoke.cmd\" \"...\"\"" ||
  { echo "$smoke_out"; fail "smoke check through cmd /c with the line quoted (exit $rc)"; }

silent "$(win "$setup")" && pass "setup $version /S over itself" || fail "setup $version /S over itself (exit $?)"
check_files "$unix_folder"
check_registered "$folder\\imageprocess.dll"
publisher=$(reg_value "$uninstall_key" Publisher)
[ -n "$publisher" ] && pass "the uninstall entry names the publisher '$publisher'" || fail "no Publisher in the uninstall entry"

quiet=$(reg_value "$uninstall_key" QuietUninstallString)
[ "$quiet" = "\"$folder\\salvenor\\uninstall.exe\" /S" ] || fail "QuietUninstallString is '$quiet'"
silent_line "$quiet" && pass "QuietUninstallString ($quiet)" || fail "QuietUninstallString (exit $?)"
# Checked at once: it has finished when it returns. Its own running program is left for the
# next restart (Windows cannot delete it while it runs), and nothing else.
check_unregistered
key_exists "$uninstall_key" && fail "the uninstall key is left"
key_exists "$product_key" && fail "$product_key is left"
left=$(snapshot "$unix_folder")
expected=$(printf '%s\n' "$host_snapshot" "salvenor/" "salvenor/uninstall.exe $(sha256sum <"$unix_folder/salvenor/uninstall.exe" 2>/dev/null | cut -d' ' -f1)" | LC_ALL=C sort)
[ "$left" = "$expected" ] && pass "at its return only the host's files are left in $folder, and the running uninstall.exe" ||
  fail "left in $folder at the uninstaller's return: $(diff <(echo "$expected") <(echo "$left") | tr '\n' ' ')"
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
WINEPREFIX=$work/prefix timeout 60 wineserver -w
[ "$(snapshot "$unix_folder")" = "$host_snapshot" ] && pass "after a restart only the host's files are left" ||
  fail "left after a restart: $(snapshot "$unix_folder" | tr '\n' ' ')"
check_host_files "uninstall"
temp_after=$(temp_left)
[ "$temp_after" = "$temp_before" ] && pass "no temporary folder left behind (${temp_after:-none before or after})" ||
  fail "temporary folders left: $(comm -13 <(echo "$temp_before") <(echo "$temp_after") | tr '\n' ' ')"

# A name taken by another's file: nothing is written, exit code 5.
mkdir -p "$drive_c/taken/salvenor/docs" && echo "someone's" >"$drive_c/taken/salvenor/docs/install.md"
before=$(snapshot "$drive_c/taken")
silent "$(win "$setup")" '/D=C:\taken'; rc=$?
[ $rc -eq 5 ] && pass "setup into a folder holding salvenor\\docs\\install.md of another's: exit code 5" ||
  fail "setup into a folder with a taken name: exit $rc, expected 5"
[ "$(snapshot "$drive_c/taken")" = "$before" ] && pass "nothing written into that folder" ||
  fail "the setup wrote into a folder with a taken name: $(snapshot "$drive_c/taken" | tr '\n' ' ')"
key_exists "$uninstall_key" && fail "the refused setup wrote its uninstall key"

# A file changed since it was installed stays, and says so by exit code 5; the rest goes.
silent "$(win "$setup")" '/D=C:\again' || fail "setup /D=C:\again (exit $?)"
echo "the integrator's notes" >>"$drive_c/again/salvenor/docs/install.md"
silent 'C:\again\salvenor\uninstall.exe'; rc=$?
[ $rc -eq 5 ] && pass "uninstall.exe /S with a changed file: exit code 5" || fail "uninstall with a changed file: exit $rc, expected 5"
left=$(cd "$drive_c/again" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./salvenor/docs/install.md ./salvenor/uninstall.exe " ] && pass "only the changed file (and the running uninstaller) kept" ||
  fail "left after uninstalling with a changed file: $left"
key_exists "$uninstall_key" && fail "the uninstall key is left after uninstalling with a changed file"
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
rm -rf "$drive_c/again"

# An unregistration that fails: exit code 3, nothing removed, the entry stays; then mended.
silent "$(win "$setup")" '/D=C:\again' || fail "setup /D=C:\again (exit $?)"
cp "$drive_c/again/imageprocess.dll" "$work/imageprocess.dll" && echo "not a DLL" >"$drive_c/again/imageprocess.dll"
silent 'C:\again\salvenor\uninstall.exe'; rc=$?
[ $rc -eq 3 ] && pass "uninstall.exe /S whose regsvr32 /u fails: exit code 3" || fail "uninstall with a failing regsvr32 /u: exit $rc, expected 3"
[ -f "$drive_c/again/salvenor.dll" ] && key_exists "$uninstall_key" && pass "after exit code 3 the files and the entry stay" ||
  fail "a failed unregistration removed files or the entry"
cp "$work/imageprocess.dll" "$drive_c/again/imageprocess.dll"

# A component deleted by hand: the uninstaller still removes the rest, and the component's
# keys, which name that file, with it.
rm -f "$drive_c/again/imageprocess.dll"
silent 'C:\again\salvenor\uninstall.exe' && pass "uninstall.exe /S without the component's file" ||
  fail "uninstall.exe /S without the component's file (exit $?)"
check_unregistered
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
WINEPREFIX=$work/prefix timeout 60 wineserver -w
[ -e "$drive_c/again" ] && fail "left in C:\again: $(cd "$drive_c/again" && find . -mindepth 1 | tr '\n' ' ')"
key_exists "$uninstall_key" && fail "the uninstall key is left after uninstalling without the component's file"

# The component registered to another copy of it (not ours): after ours was deleted by
# hand, the uninstaller removes ours and leaves that registration as it is.
silent "$(win "$setup")" '/D=C:\again' || fail "setup /D=C:\again (exit $?)"
mkdir -p "$drive_c/other" && cp "$drive_c/again/imageprocess.dll" "$drive_c/other/"
"$run" --timeout 60 regsvr32 /s 'C:\other\imageprocess.dll' || fail "regsvr32 of C:\other\imageprocess.dll"
rm -f "$drive_c/again/imageprocess.dll"
silent 'C:\again\salvenor\uninstall.exe' && pass "uninstall.exe /S without its component, another copy registered" ||
  fail "uninstall.exe /S without its component, another copy registered (exit $?)"
check_registered 'C:\other\imageprocess.dll'
"$run" --timeout 60 regsvr32 /u /s 'C:\other\imageprocess.dll' || fail "regsvr32 /u of C:\other\imageprocess.dll"
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
WINEPREFIX=$work/prefix timeout 60 wineserver -w
rm -rf "$drive_c/again" "$drive_c/other"

# The uninstall entry names a folder whose salvenor\uninstall.exe is gone, beside which lies
# the host's own uninstall.exe (here a program that records each start and ends with 0).
# The setup never runs it: it refuses on the names still taken, and the host's program stays.
mkdir -p "$drive_c/hostown" && cp "$stage/tools/export-check.exe" "$drive_c/hostown/uninstall.exe"
host_uninstaller=$(sha256sum <"$drive_c/hostown/uninstall.exe")
silent "$(win "$setup")" '/D=C:\hostown' || fail "setup /D=C:\hostown (exit $?)"
rm -f "$drive_c/hostown/salvenor/uninstall.exe"
silent_env=('EXPORT_CHECK_LOG=C:\hostown-runs.log' 'EXPORT_CHECK_EXIT=0')
silent "$(win "$setup")"; rc=$?
silent_env=()
[ ! -e "$drive_c/hostown-runs.log" ] && pass "the setup did not run the host's own uninstall.exe" ||
  fail "the setup ran the host's own uninstall.exe: $(tr -d '\r' <"$drive_c/hostown-runs.log" | tr '\n' ' ')"
[ "$(sha256sum <"$drive_c/hostown/uninstall.exe" 2>/dev/null)" = "$host_uninstaller" ] &&
  pass "the host's own uninstall.exe is as it was" || fail "the host's own uninstall.exe changed or is gone"
[ $rc -eq 5 ] && [ -f "$drive_c/hostown/salvenor.dll" ] && pass "without its uninstaller: exit code 5, the plug-in stays" ||
  fail "setup over an install without its uninstaller: exit $rc (expected 5), salvenor.dll $(ls "$drive_c/hostown/salvenor.dll" 2>&1)"
"$run" --timeout 60 regsvr32 /u /s 'C:\hostown\imageprocess.dll' || fail "regsvr32 /u of C:\hostown\imageprocess.dll"
rm -rf "$drive_c/hostown" "$drive_c/hostown-runs.log"

# An upgrade over an install whose file was edited: refused before anything is removed
# (exit code 6), so the host keeps its working plug-in; with the edited file moved out of
# the folder, as the refusal says, it goes through.
silent "$(win "$work/salvenor-$earlier-setup.exe")" '/D=C:\edited' || fail "setup $earlier /D=C:\edited (exit $?)"
echo "the integrator's notes" >>"$drive_c/edited/salvenor/docs/install.md"
edited_before=$(snapshot "$drive_c/edited")
silent "$(win "$setup")"; rc=$?
[ $rc -eq 6 ] && pass "upgrade over an edited file: exit code 6" || fail "upgrade over an edited file: exit $rc, expected 6"
[ "$(snapshot "$drive_c/edited")" = "$edited_before" ] && [ "$(installed_version)" = "$earlier" ] &&
  pass "the refused upgrade changed nothing: $earlier stays installed" ||
  fail "the refused upgrade changed the folder or the entry (version '$(installed_version)')"
check_registered 'C:\edited\imageprocess.dll'
mv "$drive_c/edited/salvenor/docs/install.md" "$work/edited-install.md"
silent "$(win "$setup")" && [ "$(installed_version)" = "$version" ] && pass "with the edited file moved away: upgraded" ||
  fail "upgrade after the edited file was moved away (exit $?, version '$(installed_version)')"
check_files "$drive_c/edited"
check_registered 'C:\edited\imageprocess.dll'
silent 'C:\edited\salvenor\uninstall.exe' || fail "uninstall from C:\edited (exit $?)"
"$run" --timeout 60 wineboot -r >/dev/null 2>&1
WINEPREFIX=$work/prefix timeout 60 wineserver -w

# A quoted /D= (which NSIS would drop, installing into its default folder): refused, exit
# code 7, nothing installed anywhere.
silent "$(win "$setup")" '/D="C:\quoted folder"'; rc=$?
[ $rc -eq 7 ] && pass "a quoted /D=: exit code 7" || fail "a quoted /D=: exit $rc, expected 7"
[ ! -e "$drive_c/quoted folder" ] && [ ! -e "$drive_c/Program Files/salvenor" ] && ! key_exists "$uninstall_key" &&
  pass "after a quoted /D= nothing is installed" || fail "a quoted /D= installed something"

# A component that regsvr32 cannot register: the setup must say so by its exit code.
mkdir -p "$work/broken-stage" && cp -r "$stage/." "$work/broken-stage/" && echo "not a DLL" >"$work/broken-stage/imageprocess.dll"
make_installer "$work/broken-stage" $version "$work/broken-setup.exe" || fail "the broken installer could not be built"
silent "$(win "$work/broken-setup.exe")" '/D=C:\broken'; rc=$?
[ $rc -eq 3 ] && pass "setup with an unregistrable component ends with exit code 3" || fail "setup with an unregistrable component: exit $rc, expected 3"

echo "installer checks took $((SECONDS - start)) s"
[ $failures -eq 0 ] && echo "installer: installed, upgraded, checked and removed" || { echo "FAIL: $failures checks"; exit 1; }
