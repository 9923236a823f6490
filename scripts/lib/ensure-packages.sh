# Sourced by scripts/test and scripts/demo: installs the Debian packages that
# the builds and the Wine tiers need, and nothing when all are there.
ensure_packages() {
  local wanted=(cmake make g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64
                binutils-mingw-w64-x86-64 googletest
                wine wine32:i386 wine64 xvfb xauth libtiff-tools clang clang-format libclang-rt-14-dev python3
                valgrind libc6-dbg:i386 imagemagick mingw-w64-tools nsis zip unzip fonts-wine locales "$@")
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
