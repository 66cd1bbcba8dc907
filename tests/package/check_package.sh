#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then, against that prefix only:
# - builds and runs the consumer programs with find_package and with pkg-config (radevad.pc,
#   and radevad-export.pc for the writers: a DXF and a PDF);
# - builds the complete program of docs/api.md as its first line says, with the pkg-config
#   module it names, and runs it in an empty folder;
# - compiles every installed header alone, and all of them together, with -I PREFIX/include
#   alone, strictly, with g++ and clang++;
# - checks that no installed header declares fault injection;
# - copies the prefix to another folder and runs the installed qdconvert from there, without any
#   library path set, on the example drawing, to every format.
# Usage: check_package.sh BUILD WORK CONSUMER_SOURCES [EXAMPLE_PROGRAM [API_DOC]]
set -euo pipefail
build=$1 work=$2 src=$3 example=${4:-} apidoc=${5:-}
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
if [ -f "$libdir/pkgconfig/radevad-export.pc" ]; then
    mkdir -p "$work/pc-export"
    g++ -std=c++17 "$src/export_main.cpp" -o "$work/pc-export-consumer" $(pkg-config --cflags --libs radevad-export)
    out=$(LD_LIBRARY_PATH=$libdir "$work/pc-export-consumer" "$work/pc-export" dxf pdf)
    echo "pkg-config export consumer: $out"
    [ "$out" = "export ok" ] && [ -s "$work/pc-export/out.dxf" ] && [ -s "$work/pc-export/out.pdf" ]
    head -c 5 "$work/pc-export/out.pdf" | grep -q '%PDF-'
fi

# The complete program of the API reference: its first line names the pkg-config module to build
# it with; built with that alone and run in an empty folder, it writes what it says.
if [ -n "$apidoc" ] && [ -f "$libdir/pkgconfig/radevad-export.pc" ]; then
    mkdir -p "$work/doc-program/run"
    program=$work/doc-program/panel.cpp
    awk '/^## A complete program/ { f = 1 } f && /^```cpp/ { p = 1; next } p && /^```/ { exit } p' "$apidoc" >"$program"
    module=$(sed -n '1s/.*pkg-config --cflags --libs \([A-Za-z0-9_-]*\).*/\1/p' "$program")
    if [ -z "$module" ]; then
        echo "the complete program of $apidoc names no pkg-config module on its first line"
        exit 1
    fi
    g++ -std=c++17 "$program" -o "$work/doc-program/panel" $(pkg-config --cflags --libs "$module")
    (cd "$work/doc-program/run" && LD_LIBRARY_PATH=$libdir "$work/doc-program/panel" >/dev/null)
    for f in panel.3xqdg panel.dxf panel.pdf; do
        [ -s "$work/doc-program/run/$f" ]
    done
    echo "the complete program of the API reference builds with pkg-config's $module and runs"
fi

# Every installed header, each alone (twice, so that its include guard is tried too) and then
# all of them in one file, with the prefix's include folder alone, as strictly as a careful user
# builds: a header that needs one the prefix lacks (an internal one, or pango's) fails here.
headers=$(cd "$prefix/include" && find radevad -name '*.h' | LC_ALL=C sort)
[ -n "$headers" ] || { echo "no header installed"; exit 1; }
[ -f "$prefix/include/radevad/radevad.h" ] || { echo "radevad/radevad.h not installed"; exit 1; }
mkdir -p "$work/headers"
all=$work/headers/all.cpp
: >"$all"
for h in $headers; do
    printf '#include <%s>\n#include <%s>\n' "$h" "$h" >"$work/headers/$(echo "$h" | tr / _).cpp"
    printf '#include <%s>\n' "$h" >>"$all"
done
compilers=""
seen=""
for cxx in g++ clang++-14 clang++; do
    path=$(command -v "$cxx") || continue
    real=$(readlink -f "$path")
    case " $seen " in *" $real "*) continue ;; esac  # clang++ is often clang++-14
    seen="$seen $real"
    compilers="$compilers $cxx"
done
for cxx in $compilers; do
    # One compiler process per header, four at a time; the names of those that fail are kept.
    : >"$work/headers/failed"
    ls "$work/headers"/*.cpp | xargs -P 4 -I{} sh -c \
        '"$1" -std=c++17 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$2" "$3" 2>"$3.err" || echo "$3" >>"$4"' \
        sh "$cxx" "$prefix/include" {} "$work/headers/failed"
    if [ -s "$work/headers/failed" ]; then
        for f in $(cat "$work/headers/failed"); do
            what=$(head -n 1 "$f")
            [ "$f" = "$all" ] && what="the installed headers together"
            echo "$what: does not compile with $cxx and -I PREFIX/include alone:"
            head -n 20 "$f.err"
        done
        exit 1
    fi
    echo "$(echo "$headers" | wc -l) installed headers compile clean alone and together with $cxx and -I PREFIX/include alone"
done

# Fault injection is the tests' business: no installed header declares it.
if grep -rlE 'QdFaultArm|QdFaultHit|g_qdFaultActive' "$prefix/include"; then
    echo "an installed header declares fault injection"
    exit 1
fi

# The installed prefix, moved: its programs find their libraries relative to themselves.
moved=$work/elsewhere/moved-prefix
mkdir -p "$(dirname "$moved")"
cp -a "$prefix" "$moved"
rm -rf "$prefix"
# The Python module, from the moved prefix's Python path.
for site in "$moved"/lib/python3*/site-packages; do
    [ -d "$site/radevad" ] || continue
    out=$(cd "$work" && env -u LD_LIBRARY_PATH PYTHONPATH="$site" /usr/bin/python3 -c \
        'import radevad; d = radevad.Drawing(); print("python ok", d.line(0, 0, 1, 1))')
    echo "moved prefix: $out"
    [ "$out" = "python ok 1" ]
done

qdconvert=$moved/bin/qdconvert
if [ -x "$qdconvert" ]; then
    env -u LD_LIBRARY_PATH "$qdconvert" --help >/dev/null
    echo "moved qdconvert --help: exit 0"
    if [ -n "$example" ]; then
        mkdir -p "$work/example"
        (cd "$work/example" && "$example" "$work/example/" >/dev/null)
        drawing=$work/example/panel.3xqdg
        [ -s "$drawing" ]
        for ext in dxf svg pdf png 3xqdg; do
            env -u LD_LIBRARY_PATH "$qdconvert" "$drawing" "$work/example/converted.$ext"
            [ -s "$work/example/converted.$ext" ]
        done
        echo "moved qdconvert converted the example to dxf svg pdf png 3xqdg"
    fi
fi
