#!/usr/bin/env bash
# Main job: set up and build what the example needs (the libraries, qdconvert, the example;
# no tests, benchmarks or fuzzers), install into ./prefix and run the example drawing.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh" library
out=${EXAMPLE_OUT:-$top/out}
mkdir -p "$out"
cd "$out"
"$top/build/examples/panel_layout" "$out"
