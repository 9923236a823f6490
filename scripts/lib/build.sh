# Sourced by the scripts that build: one way to build, and one number of jobs,
# JOBS from the environment or else every processor.

# build_jobs: prints JOBS, or nproc without it; fails on anything but 1 to 9999.
build_jobs() {
  local jobs=${JOBS:-$(nproc)}
  if ! [[ $jobs =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "the number of jobs (JOBS) must be a whole number from 1 to 9999, not '$jobs'" >&2
    return 2
  fi
  echo "$jobs"
}

# quietly COMMAND...: runs it with its output shown only when it fails.
quietly() {
  local log code=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || code=$?
  [ $code = 0 ] || { cat "$log" >&2; echo "failed: $*" >&2; }
  rm -f "$log"
  return $code
}

# build_folder FOLDER [TARGET...]: builds TARGETs (all without any) of a
# configured build folder.
build_folder() {
  local folder=$1; shift
  cmake_build "$folder" "$@"
}

# build_preset PRESET [TARGET...]: configures PRESET and builds its TARGETs.
build_preset() {
  local preset=$1; shift
  quietly cmake --preset "$preset" && cmake_build --preset "$preset" "$@"
}

# cmake_build WHAT... [TARGET...]: cmake --build WHAT with the jobs; WHAT is a
# folder or --preset NAME.
cmake_build() {
  local what=("$1"); shift
  [ "${what[0]}" = --preset ] && { what+=("$1"); shift; }
  local jobs
  jobs=$(build_jobs) || return 2
  quietly cmake --build "${what[@]}" -j"$jobs" ${1:+--target "$@"}
}
