#!/bin/sh
# Fails unless the dynamic symbols libradevad.so defines are exactly the list of its API.
# Usage: check_exports.sh NM LIBRARY LIST
set -u
nm=$1
lib=$2
list=$3
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

"$nm" -DC --defined-only "$lib" > "$tmp/nm" || { echo "nm failed on $lib"; exit 2; }
sed -e 's/^[0-9a-fA-F]* [A-Za-z] //' "$tmp/nm" | LC_ALL=C sort -u > "$tmp/got"
grep -v -e '^#' -e '^[[:space:]]*$' "$list" | LC_ALL=C sort -u > "$tmp/want"

# The original API's functions: the list above its first "# --- Added exports" line.
n_functions=$(sed -n '/^# --- Added exports/q;p' "$list" | grep -v '^#' | grep -c '(')
if [ "$n_functions" -ne 99 ]; then
    echo "the list names $n_functions functions before its added exports, not the 99 of the API"
    exit 1
fi

status=0
extra=$(LC_ALL=C comm -23 "$tmp/got" "$tmp/want")
missing=$(LC_ALL=C comm -13 "$tmp/got" "$tmp/want")
if [ -n "$extra" ]; then
    echo "exported but not part of the API:"
    echo "$extra" | sed 's/^/  /'
    status=1
fi
if [ -n "$missing" ]; then
    echo "part of the API but not exported:"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
[ $status -eq 0 ] && echo "libradevad.so exports exactly the $(wc -l < "$tmp/want") symbols of its API"
exit $status
