#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing), then configures,
# builds and installs RADEVAD into ./prefix. Run by the two commands of the README.
#
# Usage: scripts/setup.sh [library|all]
#   library  the libraries, qdconvert and the examples, and only what they need (the main job)
#   all      everything: also the tests, benchmarks and fuzz replays, and the programs the tests
#            compare against (ezdxf, LibreCAD, rsvg, clang for the fuzzers, valgrind); the default
# BUILD_DIR, PREFIX and CMAKE_EXTRA may be set by the caller.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
prefix=${PREFIX:-$top/prefix}
mode=${1:-all}

# What the libraries, qdconvert and the example panel need to build and run.
packages=(
  cmake g++ pkg-config
  libpng-dev libjpeg62-turbo-dev
  libcairo2-dev libpango1.0-dev fonts-droid-fallback fonts-wqy-zenhei fonts-noto-cjk
)
# What the tests, benchmarks and fuzzers need besides.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-ezdxf python3-matplotlib librsvg2-bin poppler-utils librecad
  pybind11-dev python3-pybind11 python3-dev python3-pytest python3-numpy
  clang-14 libclang-rt-14-dev valgrind
)
case $mode in
  library) cmake_mode=(-DBUILD_TESTING=OFF -DRADEVAD_BUILD_BENCH=OFF) ;;
  all) packages+=("${test_packages[@]}"); cmake_mode=(-DBUILD_TESTING=ON -DRADEVAD_BUILD_BENCH=ON) ;;
  *) echo "usage: scripts/setup.sh [library|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${cmake_mode[@]}" ${CMAKE_EXTRA:-}
cmake --build "$build_dir" -j "$jobs"
cmake --install "$build_dir" >/dev/null
