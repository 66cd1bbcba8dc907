#!/usr/bin/env bash
# Every test: set up, build, install into ./prefix, run the whole CTest suite.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
