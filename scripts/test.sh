#!/usr/bin/env bash
# Sets up, builds (AddressSanitizer + UBSan) and runs every test; prints CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
# D-Bus tests need a session bus of their own.
exec dbus-run-session -- ctest --preset ci -j "$jobs" "$@"
