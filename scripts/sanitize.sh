#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer
# in build-asan and runs the whole CTest suite there. Any sanitizer report ends its test with a
# failure, and so fails this script.
#
# Usage: scripts/sanitize.sh [ctest arguments...]   (e.g. -R fault to run some tests only)
# ASAN_BUILD_DIR chooses the build folder.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ASAN_BUILD_DIR:-$top/build-asan}
jobs=$(nproc)

# The options hold for every sanitized process: the test programs, gtest_discover_tests' listing
# of their tests at build time, and the programs the package test builds against the sanitized
# libraries (those are not instrumented themselves, hence verify_asan_link_order=0).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# fast_unwind_on_malloc=0: libraries built without frame pointers (cairo) otherwise give
# allocation stacks cut after a frame or two, which no suppression can name.
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRADEVAD_SANITIZE=ON \
  -DRADEVAD_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$build/prefix" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# The kind table's build check (label kinds) configures and compiles a plain tree of its own, so
# the sanitizers add nothing to it: the ordinary suite runs it.
ctest --output-on-failure -j "$jobs" --timeout 1200 -LE '^kinds$' "$@"
echo "sanitize: the whole suite ran clean under AddressSanitizer and UndefinedBehaviorSanitizer"
