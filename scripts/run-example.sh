#!/usr/bin/env bash
# Main job: set up, build, install into ./prefix and run the example drawing.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
out=${EXAMPLE_OUT:-$top/out}
mkdir -p "$out"
cd "$out"
"$top/build/examples/panel_layout" "$out"
