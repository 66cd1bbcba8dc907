#!/bin/sh
# Fails unless the dynamic symbols libqdhost.so defines are exactly the list of the host's public
# classes and functions (tests/host/exports.txt): what host/qdhost.map lets through, nothing
# of the standard library's templates or of the database's internals.
# Usage: check_host_exports.sh NM LIBRARY LIST
set -u
nm=$1
lib=$2
list=$3
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

"$nm" -DC --defined-only "$lib" > "$tmp/nm" || { echo "nm failed on $lib"; exit 2; }
sed -e 's/^[0-9a-fA-F]* [A-Za-z] //' "$tmp/nm" | LC_ALL=C sort -u > "$tmp/got"
grep -v -e '^#' -e '^[[:space:]]*$' "$list" | LC_ALL=C sort -u > "$tmp/want"

status=0
extra=$(LC_ALL=C comm -23 "$tmp/got" "$tmp/want")
missing=$(LC_ALL=C comm -13 "$tmp/got" "$tmp/want")
if [ -n "$extra" ]; then
    echo "exported but not listed as the host's public surface:"
    echo "$extra" | sed 's/^/  /'
    status=1
fi
if [ -n "$missing" ]; then
    echo "listed but not exported:"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
# Nothing of the standard library's own templates, but for CStringArray's vector of CString.
if grep -v 'std::vector<CString, std::allocator<CString> >' "$tmp/got" | grep -q '^std::\|^void std::'; then
    echo "standard library templates are exported:"
    grep -v 'std::vector<CString, std::allocator<CString> >' "$tmp/got" | grep '^std::\|^void std::' | sed 's/^/  /'
    status=1
fi
[ $status -eq 0 ] && echo "libqdhost.so exports exactly the $(wc -l < "$tmp/want") listed symbols"
exit $status
