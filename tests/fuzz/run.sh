#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs them all at once, each for a
# bounded time from its seed corpus in tests/fuzz/corpus/<target>/. Fails when
# the literal copies differ from the program's or a target finds a crash,
# whose input it prints in hex.
#   tests/fuzz/run.sh [BUILD_DIR]        FUZZ_SECONDS=30 by default
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-fuzz}")
seconds=${FUZZ_SECONDS:-30}
targets=(fuzz_sjis_strings fuzz_help_text fuzz_terminal_text fuzz_input_decoder fuzz_renderer fuzz_web_text)

python3 "$root/tests/fuzz/test_cp932_literals.py"

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$(nproc)"

runs=$build/runs
rm -rf "$runs"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$runs/$target/corpus"
  # New inputs go to the first folder only: the seeds stay as they are.
  # Faster inputs are run more often: one long paste or a script of many
  # frames costs as much as thousands of short inputs.
  "$build/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -entropic_scale_per_exec_time=1 \
    -artifact_prefix="$runs/$target/" "$runs/$target/corpus" "$root/tests/fuzz/corpus/$target" \
    >"$runs/$target/log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$runs/$target/log" || echo done)"
    continue
  fi
  failed=$((failed + 1))
  echo "$target: FAILED"
  tail -n 40 "$runs/$target/log"
  for input in "$runs/$target"/crash-* "$runs/$target"/timeout-* "$runs/$target"/oom-* \
               "$runs/$target"/leak-*; do
    [ -e "$input" ] || continue
    echo "input ${input##*/} (hex):"
    if [ -s "$input" ]; then od -An -tx1 -v "$input"; else echo "  (empty)"; fi
  done
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
