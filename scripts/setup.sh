#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages (only what is missing),
# then configures, builds and installs RADEVAD into ./prefix. Sourced or run by the two
# commands of the README; BUILD_DIR and CMAKE_EXTRA may be set by the caller.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
prefix=${PREFIX:-$top/prefix}

packages=(
  cmake g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev
  libdxflib-dev libcairo2-dev libpango1.0-dev fonts-wqy-microhei
  python3-ezdxf librsvg2-bin librecad poppler-utils
  clang-14 libclang-rt-14-dev valgrind
)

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
cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" ${CMAKE_EXTRA:-}
cmake --build "$build_dir" -j "$jobs"
cmake --install "$build_dir" >/dev/null
