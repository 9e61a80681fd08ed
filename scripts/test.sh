#!/usr/bin/env bash
# Sets up, builds (clang, AddressSanitizer + UBSan) and runs every test; prints CTest's summary.
# The same build holds the libFuzzer harnesses, linked with the same libraries; each then runs
# briefly on its seeds (OX_FUZZ_SECONDS, default 5; 0 skips them). Arguments are passed on to CTest.
#
# CTest runs every test executable as one process with its tests in random order and a session bus
# of its own, so that a test that leaves state behind for another fails here (the output of one
# that fails shows the seed that reproduces its order). A second build ("ci-release": GCC with the
# release flags, the way the program ships) makes every test executable again, with the vector
# kernels the released program runs, and runs them the same way: a test that passes only at the
# sanitizer build's speed, or a fault only the optimiser shows, fails here.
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
ctest --preset ci -j "$jobs" "$@"
ctest --preset ci-release -j "$jobs" "$@"

fuzz_seconds=${OX_FUZZ_SECONDS:-5}
if [ "$fuzz_seconds" != 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi
