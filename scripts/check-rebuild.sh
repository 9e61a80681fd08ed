#!/usr/bin/env bash
# Checks that a configured and built tree does no work on a second configure and build: a
# change-free tree must not recompile (the run command relies on it to start at once).
# Usage: check-rebuild.sh <build folder> <configure preset>
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
preset=$2
cmake --preset "$preset" >/dev/null
plan=$(ninja -C "$build" -n -d explain 2>&1)
if ! grep -q "ninja: no work to do." <<<"$plan"; then
  echo "check-rebuild: a second build of an unchanged tree would do work:" >&2
  grep -v "^ninja: Entering directory" <<<"$plan" | head -40 >&2
  exit 1
fi
echo "check-rebuild: an unchanged tree builds nothing"
