#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 14 (everything instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz and runs each of them for a
# while, starting from its seed corpus (fuzz/corpus/<target>) and regression cases
# (fuzz/regressions/<target>).
#
# Usage: scripts/fuzz.sh [seconds per target, default 600] [target...]
#   FUZZ_JOBS      targets run at the same time (default: half the processors, at least 1)
#   FUZZ_MERGE=1   merge the inputs that found new coverage into fuzz/corpus/<target>
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
#
# Every input that crashes a target, breaks one of its properties, leaks, or runs out of time or
# memory is copied to fuzz/regressions/<target>/ and listed with its origin in
# fuzz/regressions/README.md; fuzzing of that target then goes on for the rest of its time. The
# normal test run replays every regression case (the fuzz_replay.<target> tests). The script
# fails when any target found something. The figures of the run (inputs tried, findings) are
# printed at the end and kept in build-fuzz/fuzz-work/summary.txt.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-600}
shift || true
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$(( cores / 2 > 0 ? cores / 2 : 1 ))}
all_targets=(load_file repair png jpeg bmp parse_name sequence export dxf)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

export CC=clang-14 CXX=clang++-14
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRADEVAD_FUZZ=ON \
  -DBUILD_TESTING=OFF -DRADEVAD_BUILD_EXAMPLES=OFF -DRADEVAD_BUILD_BENCH=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
cmake --build "$build" -j "$(( cores > 8 ? 8 : cores ))" "${build_targets[@]}"

work=$build/fuzz-work
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp:print_suppressions=0

# Runs one target for $seconds, restarting after each finding until the time is used up.
run_target() {
  local t=$1 dir=$work/$1 start now left round=0 status
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$top/fuzz/regressions/$t"
  cp -r "$top/fuzz/corpus/$t/." "$dir/corpus/" 2>/dev/null || true
  start=$(date +%s)
  : >"$dir/execs"
  while :; do
    now=$(date +%s)
    left=$(( seconds - (now - start) ))
    [ "$left" -gt 0 ] || break
    round=$((round + 1))
    status=0
    # The regression cases are inputs of the first round only: one that still fails would end
    # every later round at once.
    local extra=()
    [ "$round" -eq 1 ] && extra=("$top/fuzz/regressions/$t")
    "$build/fuzz/fuzz_$t" -max_total_time="$left" -timeout=30 -rss_limit_mb=2560 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
      "$dir/corpus" "${extra[@]}" >"$dir/log.$round" 2>&1 || status=$?
    grep -h '^stat::number_of_executed_units' "$dir/log.$round" | awk '{print $2}' >>"$dir/execs" || true
    if [ "$status" -ne 0 ]; then
      # libFuzzer prints no final stats after a finding: count the runs it reported.
      grep -ho '^#[0-9]*' "$dir/log.$round" | tail -n 1 | tr -d '#' >>"$dir/execs" || true
      local found=0
      for a in "$dir"/artifacts/*; do
        [ -f "$a" ] || continue
        local name sum
        sum=$(sha1sum "$a" | cut -c1-12)
        name=$(basename "$a" | cut -d- -f1)-$sum
        if [ ! -f "$top/fuzz/regressions/$t/$name" ]; then
          cp "$a" "$top/fuzz/regressions/$t/$name"
          echo "- \`$t/$name\`: found by scripts/fuzz.sh on $(date -u +%Y-%m-%d) ($(grep -m1 -E 'ERROR|SUMMARY|fuzz property broken|runtime error' "$dir/log.$round" | sed 's/`//g' | cut -c1-160))" \
            >>"$top/fuzz/regressions/README.md"
          echo "$t: new finding $name (log: $dir/log.$round)"
        else
          echo "$t: regression case $name still fails (log: $dir/log.$round)"
        fi
        echo "$name" >>"$dir/findings"
        found=1
        rm -f "$a"
      done
      if [ "$found" -eq 0 ]; then
        echo "$t: the target failed without an artifact (log: $dir/log.$round)"
        tail -n 30 "$dir/log.$round"
        echo "no-artifact-$round" >>"$dir/findings"
        break
      fi
    fi
  done
  local execs finds
  execs=$(awk '{s += $1} END {print s + 0}' "$dir/execs")
  finds=$( [ -f "$dir/findings" ] && sort -u "$dir/findings" | wc -l || echo 0)
  echo "$t $execs $finds $(ls "$dir/corpus" | wc -l)" >"$dir/result"
  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    "$build/fuzz/fuzz_$t" -merge=1 -max_len=65536 "$top/fuzz/corpus/$t" "$dir/corpus" >"$dir/merge.log" 2>&1 || true
  fi
}

[ -f "$top/fuzz/regressions/README.md" ] || printf '# Fuzz regression cases\n\n' >"$top/fuzz/regressions/README.md"
echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_target "$t" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

total_execs=0 total_finds=0
{
  echo "target inputs_tried findings corpus_size (${seconds} s each, $(date -u +%Y-%m-%dT%H:%MZ))"
  for t in "${targets[@]}"; do cat "$work/$t/result"; done
} | tee "$work/summary.txt" | awk 'NR == 1 {print; next} {printf "%-12s %14s %9s %12s\n", $1, $2, $3, $4}'
while read -r t e f c; do
  [ "$t" = target ] && continue
  total_execs=$((total_execs + e)); total_finds=$((total_finds + f))
done <"$work/summary.txt"
echo "fuzz: $total_execs inputs tried, $total_finds findings"
[ "$total_finds" -eq 0 ]
