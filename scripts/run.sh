#!/usr/bin/env bash
# Sets up, builds and starts the workbench (arguments are passed on: a document to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvexia uninstall ox_lptau
exec ./build/release/workbench/orvexia "$@"
