#!/usr/bin/env bash
# Runs partialprobe.exe under Wine: in a mount namespace of its own with a 64 KiB tmpfs for
# the full-disk checks when one can be made, and with a prefix of its own, so that its
# wineserver, which opens the files, sees that file system too; else the held-file checks only.
#   run_partialprobe.sh WINE-RUN partialprobe.exe WORK-FOLDER
set -u
wine_run=$1 probe=$2 work=$3
if [ "${PARTIALPROBE_IN_NAMESPACE:-}" = 1 ]; then
  mount -t tmpfs -o size=64k tmpfs "$work/full" || exit 3
  full=("Z:${work//\//\\}\\full")
else
  rm -rf "$work" && mkdir -p "$work/files" "$work/full" || exit 1
  if unshare -m true 2>/dev/null; then
    PARTIALPROBE_IN_NAMESPACE=1 unshare -m "$0" "$@"
    exit $?
  fi
  echo "no mount namespace here: the full-disk checks are left out"
  full=()
fi
export SALVENOR_WINEPREFIX=$work/prefix
"$wine_run" --timeout 120 "$probe" "Z:${work//\//\\}\\files" "${full[@]}" | tr -d '\r'
status=${PIPESTATUS[0]}
"$wine_run" --stop
exit "$status"
