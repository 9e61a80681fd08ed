#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all (or those whose name matches $1).
# Each benchmark program runs in a fresh temporary folder that is removed afterwards, so nothing
# it writes lands in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release -DOX_BUILD_BENCH=ON >/dev/null
cmake --build --preset release -j "$(nproc)"
bindir="$PWD/build/release/bench"
for b in "$bindir"/bench_*; do
  # Only the benchmark programs: CMake keeps folders such as bench_*_autogen beside them.
  [ -f "$b" ] && [ -x "$b" ] || continue
  if [ $# -gt 0 ] && [[ "$(basename "$b")" != *"$1"* ]]; then continue; fi
  echo "== $(basename "$b")"
  work=$(mktemp -d)
  (cd "$work" && "$b" --benchmark_counters_tabular=true)
  rm -rf "$work"
done
