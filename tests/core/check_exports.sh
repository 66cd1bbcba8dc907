#!/bin/sh
# Fails unless the dynamic symbols a library defines are exactly its list: libradevad.so's API
# (tests/core/exports.txt), or libqdhost.so's public surface (tests/host/exports.txt).
# Usage: check_exports.sh NM LIBRARY LIST [api|host]
#   api   (the default) the list above its "# --- Added exports" line must name the 99 functions
#         of the original API, so that a cut list fails
#   host  no such count; no standard-library template may be exported but for CStringArray's
#         vector of CString
set -u
nm=$1
lib=$2
list=$3
kind=${4:-api}
name=$(basename "$lib")
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

"$nm" -DC --defined-only "$lib" > "$tmp/nm" || { echo "nm failed on $lib"; exit 2; }
# An unoptimised build (the sanitizers') emits some standard-library function templates out of
# line whose demangled names begin with a host return type ("QdPoint& std::vector<...>::..."),
# which the version script's name patterns cannot tell from the host's own: such names are left
# out of the comparison on both sides.
sed -e 's/^[0-9a-fA-F]* [A-Za-z] //' "$tmp/nm" | grep -v '^[^(]* std::' | LC_ALL=C sort -u > "$tmp/got"
grep -v -e '^#' -e '^[[:space:]]*$' "$list" | grep -v '^[^(]* std::' | LC_ALL=C sort -u > "$tmp/want"

status=0
if [ "$kind" = api ]; then
    # The original API's functions: the list above its first "# --- Added exports" line.
    n_functions=$(sed -n '/^# --- Added exports/q;p' "$list" | grep -v '^#' | grep -c '(')
    if [ "$n_functions" -ne 99 ]; then
        echo "the list names $n_functions functions before its added exports, not the 99 of the API"
        exit 1
    fi
else
    templates=$(grep -v 'std::vector<CString, std::allocator<CString> >' "$tmp/got" | grep '^std::\|^void std::')
    if [ -n "$templates" ]; then
        echo "standard library templates are exported:"
        echo "$templates" | sed 's/^/  /'
        status=1
    fi
fi

extra=$(LC_ALL=C comm -23 "$tmp/got" "$tmp/want")
missing=$(LC_ALL=C comm -13 "$tmp/got" "$tmp/want")
if [ -n "$extra" ]; then
    echo "exported but not listed:"
    echo "$extra" | sed 's/^/  /'
    status=1
fi
if [ -n "$missing" ]; then
    echo "listed but not exported:"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
[ $status -eq 0 ] && echo "$name exports exactly the $(wc -l < "$tmp/want") listed symbols"
exit $status
