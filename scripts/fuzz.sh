#!/usr/bin/env bash
# Builds every libFuzzer harness (clang, AddressSanitizer, UBSan) and runs each for a while on a
# copy of its seed corpus: ./scripts/fuzz.sh [seconds per harness, default 5] [name filter].
# The harnesses are part of the test build ("ci" preset): they link the same instrumented
# libraries as the tests, so after the test command this builds nothing.
# Findings (crash, leak of the time or memory bound) fail the run; their inputs are kept in
# build/ci/fuzz-findings/. The harnesses run as many at a time as there are processors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
seconds=${1:-5}
filter=${2:-}
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target ox_fuzzers
findings="$PWD/build/ci/fuzz-findings"
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# One harness on a copy of its seeds; prints its figures, or its log and a line on a finding.
run_one() {
  local exe=$1 corpus=$2 name work
  name=$(basename "$exe")
  work=$(mktemp -d)
  mkdir -p "$work/corpus"
  if [ -d "$corpus" ]; then cp -R "$corpus/." "$work/corpus/"; fi
  # Each harness runs in its own temporary folder: whatever the code under test writes stays there.
  if ! (cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        ORVEXIA_REGISTRY_DIR="$work/registry" \
        "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
          -artifact_prefix="$findings/$name-" -print_final_stats=1 corpus >"$work/log" 2>&1); then
    { echo "== $name (${seconds} s)"; tail -50 "$work/log"; echo "fuzz: $name found a fault (input in $findings)"; } >&2
    rm -rf "$work"
    return 1
  fi
  echo "== $name (${seconds} s) $(grep -E 'stat::number_of_executed_units' "$work/log" | tr -s ' ')"
  rm -rf "$work"
}
export -f run_one
export seconds findings
status=0
while read -r exe corpus; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  printf '%s\0%s\0' "$exe" "$corpus"
done < build/ci/fuzzers.txt | xargs -0 -n 2 -P "$(nproc)" bash -c 'run_one "$1" "$2"' _ || status=1
exit $status
