#!/usr/bin/env bash
# Checks that a configured and built tree does no work on a second configure and build: an
# unchanged tree must not compile or link anything again (the run command relies on it to start
# at once). Usage: check-rebuild.sh <configure and build preset>
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
cmake --preset "$preset" >/dev/null
if ! out=$(cmake --build --preset "$preset" 2>&1) || ! grep -q "^ninja: no work to do\.$" <<<"$out"; then
  echo "check-rebuild: a second build of the unchanged \"$preset\" tree did work:" >&2
  head -40 <<<"$out" >&2
  exit 1
fi
echo "check-rebuild: a second configure and build of the \"$preset\" tree did no work"
