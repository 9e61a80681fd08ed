#!/usr/bin/env bash
# Sets up, builds (clang, AddressSanitizer + UBSan) and runs every test; prints CTest's summary.
# The same build holds the libFuzzer harnesses, linked with the same libraries; each then runs
# briefly on its seeds (OX_FUZZ_SECONDS, default 5; 0 skips them). Arguments are passed on to CTest.
#
# Besides CTest's run (one process per test), every test executable runs once as one process with
# its tests in random order, so that a test that leaves state behind for another fails here. A
# second, small build ("ci-release": the release compiler and flags) makes the vector kernels the
# released program runs and the numeric libraries' tests, and runs them the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
cmake --preset ci-release >/dev/null
cmake --build --preset ci-release -j "$jobs"
# Sanitizer settings for every test process (leak detection is off: Qt and glibc keep
# process-lifetime allocations that it would report).
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# D-Bus tests need a session bus of their own.
dbus-run-session -- ctest --preset ci -j "$jobs" "$@"

# Each test executable as one shuffled process, several at once, each with a session bus of its
# own; the output of one that fails is shown (with the seed that reproduces its order).
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
mapfile -t binaries < <(find build/ci build/ci-release -name '*_tests' -type f -perm -u+x | sort)
printf '%s\n' "${binaries[@]}" |
  xargs -P "$jobs" -I{} sh -c 'log="$1/$(echo "$2" | tr / _).log"
    if timeout 1800 dbus-run-session -- "$2" --gtest_shuffle --gtest_brief=1 >"$log" 2>&1; then rm -f "$log"; fi' _ "$logs" {} || true
failed=0
for log in "$logs"/*.log; do
  [ -e "$log" ] || continue
  failed=$((failed + 1))
  echo "test.sh: run as one shuffled process, $(basename "$log" .log) failed:" >&2
  grep -E "FAILED|Failure|Note: Randomizing|ERROR|Sanitizer" "$log" | head -40 >&2
done
if [ "$failed" -gt 0 ]; then exit 1; fi
echo "test.sh: ${#binaries[@]} test executables passed, each as one shuffled process"

fuzz_seconds=${OX_FUZZ_SECONDS:-5}
if [ "$fuzz_seconds" != 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi
