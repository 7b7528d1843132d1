#!/usr/bin/env bash
# Builds the logic and its unit tests (no GTK application) under AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-asan (or $ORDA_ASAN_DIR) and runs them.
# Any finding stops the test that hit it and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${ORDA_ASAN_DIR:-build-asan}
jobs=${ORDA_JOBS:-2}
# clang's "undefined" group also checks float-to-integer casts; g++ works as well.
cxx=${CXX:-$(command -v clang++ || command -v g++)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
      -DORDA_BUILD_APP=OFF -DORDA_BUILD_TESTS=ON \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
ctest --output-on-failure -j "$jobs" "$@"
