# Sourced by the package tests: a fresh Wine prefix of the test's own and the checks that
# both tests make on an installed workstation.
#   needs: here, work, probe, objdump, version set by the test
run="$here/../wine/wine-run.sh"
export SALVENOR_WINEPREFIX=$work/prefix
unset SALVENOR_COMPONENT   # the test registers the component itself, as the docs say
trap '"$run" --stop' EXIT
. "$here/../wine/lib.sh"
pass() { echo "ok: $*"; }
drive_c=$work/prefix/drive_c
# The prefix is made on the first run (made afresh when unfinished, so nothing may be put
# into it before).
"$run" --timeout 180 cmd /c exit 0 || { echo "FAIL: no Wine prefix"; exit 1; }

clsid='{36908740-0E5C-4476-A6AE-02550133BBC3}'
libid='{759EB20A-753D-4C7D-BD5B-318E191BD2EE}'
iid='{1F04F0EE-2F40-4DE0-BD0E-8364E556874D}'
# Every key of the component: none may be left after unregistering.
component_keys=("HKCR\\ACLib.ImageProcess" "HKCR\\CLSID\\$clsid" "HKCR\\TypeLib\\$libid" "HKCR\\Interface\\$iid")

# The default value (or value $2) of a registry key, or nothing.
reg_value() {
  local args=(/ve)
  [ $# -ge 2 ] && args=(/v "$2")
  "$run" --timeout 30 reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -1
}
key_exists() { "$run" --timeout 30 reg query "$1" >/dev/null 2>&1; }

# The DLLs and programs carry no debug sections.
check_stripped() {
  local f n
  for f in "$@"; do
    n=$("$objdump" -h "$f" | grep -c ' \.debug_')
    [ "$n" -eq 0 ] && pass "$(basename "$f") stripped ($(stat -c %s "$f") bytes)" || fail "$(basename "$f") has $n debug sections"
  done
}

# Both installed DLLs: the project's version and their own names in the version block.
check_versions() {
  local dir=$1
  local cases=(
    "salvenor.dll|FileDescription=FR : Output Format : Fichier MIRSAK|ProductName=salvenor"
    "imageprocess.dll|FileDescription=ACLib ImageProcess: multi-page TIFF component|ProductName=salvenor"
  )
  local c name rest
  for c in "${cases[@]}"; do
    name=${c%%|*} rest=${c#*|}
    IFS='|' read -r -a fields <<<"$rest"
    "$run" --timeout 30 "$probe" "$(win "$dir/$name")" "$version.0" "${fields[@]}" "FileVersion=$version" \
      "ProductVersion=$version" "OriginalFilename=$name" | tr -d '\r' | sed "s/^/  $name: /" ||
      fail "version block of $name"
  done
}

# The component is registered to the DLL at Windows path $1, with its type library.
check_registered() {
  local path=$1 got
  got=$(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32")
  [ "${got,,}" = "${path,,}" ] && pass "class registered to $got" || fail "class registered to '$got', expected '$path'"
  got=$(reg_value "HKCR\\ACLib.ImageProcess\\CLSID")
  [ "$got" = "$clsid" ] && pass "ProgID names the class" || fail "ProgID gives '$got'"
  got=$(reg_value "HKCR\\TypeLib\\$libid\\1.0\\0\\win32")
  [ "${got,,}" = "${path,,}" ] && pass "type library registered" || fail "type library registered to '$got'"
}

check_unregistered() {
  local k left=0
  for k in "${component_keys[@]}"; do
    key_exists "$k" && { fail "key left after unregistering: $k"; left=1; }
  done
  [ $left -eq 0 ] && pass "no key of the component is left (${#component_keys[@]} checked)"
  return 0
}

# smoke.cmd at Windows path $1 for the plug-in folder $2 must pass (want=pass) or fail
# ($4 why, $5... texts of its report that must say so).
run_smoke() {
  local smoke=$1 folder=$2 want=$3 out rc
  out=$("$run" --timeout 120 cmd /c call "$smoke" "$folder" 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
  if [ "$want" = pass ]; then
    if [ "$rc" -eq 0 ] && grep -q '^SMOKE TEST PASSED' <<<"$out" && grep -q '^documents: 3$' <<<"$out" &&
       grep -q '^pages: 5$' <<<"$out" && grep -q '^batch OK$' <<<"$out"; then
      pass "smoke check passed: 3 documents, 5 pages, batch OK"
      left=$(find "$drive_c/users" -maxdepth 4 \( -name salvenor-smoke -o -path '*/Temp/export-check' \))
      [ -z "$left" ] && pass "the passed smoke check left no work folder" || fail "the passed smoke check left $left"
    else
      echo "$out"
      fail "smoke check (exit $rc)"
    fi
  else
    # Its report names real paths (only the script's own lines show placeholders) and the
    # reason: each of the texts $5... is in it.
    local placeholders missing=() text
    placeholders=$(grep -v -e '^> ' -e "^(in the script's own lines" <<<"$out" | grep -F '${')
    for text in "${@:5}"; do grep -q -F -e "$text" <<<"$out" || missing+=("$text"); done
    if [ "$rc" -ne 0 ] && grep -q -F 'SMOKE TEST FAILED: transcript and batch in C:\users\' <<<"$out" &&
       [ -z "$placeholders" ] && [ ${#missing[@]} -eq 0 ]; then
      pass "smoke check fails as it must ($4), saying what and where (${#@} texts checked)"
    else
      echo "$out"
      fail "smoke check passed or ended oddly (exit $rc) although $4; missing: ${missing[*]}; placeholders: $placeholders"
    fi
  fi
}
