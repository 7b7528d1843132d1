#!/usr/bin/env bash
# Configures and builds into ./build (or $ORDA_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ORDA_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=${ORDA_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$dir" -j "$jobs"
