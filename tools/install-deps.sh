#!/usr/bin/env bash
# Installs the Debian packages that are missing: `build` for the program (a compiler, CMake,
# make), `test` for the tests as well (GoogleTest, libpng and Unifont for the pictures, tmux
# and strace for the end-to-end tests, readelf of binutils for the install test), `bench` for
# the benchmark (GNU time, bc), `web` for the web page and its tests (emscripten, node,
# Chromium and its driver), `windows` for the Windows build and its test (mingw-w64, wine),
# `fuzz` for the fuzz targets (clang with libFuzzer), `package` for the Debian package's check
# (lintian). On macOS it only says what to install.
set -eu
packages=(g++ cmake make libc-bin)
case "${1:-build}" in
  test) packages+=(libgtest-dev libpng-dev unifont tmux strace binutils) ;;
  bench) packages+=(time bc) ;;
  web) packages+=(emscripten nodejs chromium chromium-driver) ;;
  windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
  fuzz) packages+=(clang libclang-rt-dev) ;;
  package) packages+=(lintian) ;;
esac

if [ "$(uname -s)" = Darwin ]; then
  command -v cmake >/dev/null && command -v c++ >/dev/null && exit 0
  echo "Please install the Xcode command line tools and, with Homebrew: brew install cmake" >&2
  echo "(for make test also: brew install googletest libpng tmux; Unifont from its site)" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "Please install as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq "${missing[@]}"
