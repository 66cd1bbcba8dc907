#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then builds and runs the consumer programs with
# find_package and with pkg-config against that prefix only.
set -euo pipefail
build=$1 work=$2 src=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(find "$prefix" -name 'libradevad.so' -printf '%h\n' | head -n 1)

# find_package
cmake -S "$src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
out=$(LD_LIBRARY_PATH=$libdir "$work/cmake-build/consumer")
echo "find_package consumer: $out"
[ "$out" = "consumer ok 1 2" ]
# The writers: DXF from libqdexport, SVG from the module installed beside it.
if [ -x "$work/cmake-build/export_consumer" ]; then
    out=$(LD_LIBRARY_PATH=$libdir "$work/cmake-build/export_consumer" "$work")
    echo "export consumer: $out"
    [ "$out" = "export ok" ] && [ -s "$work/out.dxf" ] && [ -s "$work/out.svg" ]
fi

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
g++ -std=c++17 "$src/main.cpp" -o "$work/pc-consumer" $(pkg-config --cflags --libs radevad)
out=$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer")
echo "pkg-config consumer: $out"
[ "$out" = "consumer ok 1 2" ]
