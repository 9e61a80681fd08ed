#!/usr/bin/env bash
# Checks that every source file and every header of the project compiles on its own: each .cpp
# with its own target's flags but without the unity batches and the precompiled headers of the
# presets (which let a file use what an earlier file of its batch, or the precompiled header,
# happened to include), and each .h alone as the first and only include of a file.
# Only the front end runs (-fsyntax-only), so the check costs a fraction of a build.
# Usage: check-includes.sh [path filter (a regular expression matched against the file's path)]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
filter=${1:-}
build=build/includes
# The plain configuration: what "cmake -S . -B build" builds, with every kind of source listed
# (tests, benchmarks and fuzz harnesses), clang for its fast front end.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOX_PCH=OFF -DOX_UNITY_LIBS=OFF -DOX_UNITY_TESTS=OFF -DOX_BUILD_TESTS=ON -DOX_BUILD_BENCH=ON \
  -DOX_FUZZ=ON -DOX_SANITIZE=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
exec python3 scripts/check_includes.py "$build/compile_commands.json" "$PWD" "$filter"
