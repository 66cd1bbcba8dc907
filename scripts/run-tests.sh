#!/usr/bin/env bash
# Every test: set up, build, install into ./prefix, run the whole CTest suite; then the whole
# suite again built with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh),
# and each fuzz target for a short while (scripts/fuzz.sh, FUZZ_SECONDS per target, default 25).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh" all
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
"$top/scripts/sanitize.sh"
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} "$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-25}"
