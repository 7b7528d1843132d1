#!/usr/bin/env bash
# Builds the program and the e2e drivers under AddressSanitizer into ./build-asan-e2e (or
# $ORDA_E2E_ASAN_DIR) and runs the end-to-end tests against them. WebKit's own processes,
# python3 and the other helpers stay uninstrumented. Each instrumented process writes its
# report to <dir>/asan-reports/asan.<program>.<pid>; one such file fails the run even when the
# test that started the process passed.
#   scripts/e2e-asan.sh               every e2e test that runs under ASan
#   scripts/e2e-asan.sh -R tray       extra arguments go to ctest
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${ORDA_E2E_ASAN_DIR:-build-asan-e2e}
jobs=${ORDA_JOBS:-2}
flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDA_BUILD_APP=ON -DORDA_BUILD_TESTS=ON \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build "$dir" -j "$jobs" --target orda-viza tray_driver card_driver

reports=$(cd "$dir" && pwd)/asan-reports
rm -rf "$reports"
mkdir -p "$reports"
# Leaks stay off: GTK, fontconfig and WebKit keep caches for the life of the process.
export ASAN_OPTIONS="log_path=$reports/asan:log_exe_name=1:detect_leaks=0:halt_on_error=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1"
status=0
(cd "$dir" && ctest --output-on-failure -j "$jobs" -R '^e2e_' "$@") || status=$?

found=("$reports"/asan.*)
if [ -e "${found[0]}" ]; then
  echo "AddressSanitizer reports (${#found[@]}):" >&2
  for f in "${found[@]}"; do
    echo "== $f" >&2
    head -n 40 "$f" >&2
  done
  exit 1
fi
echo "No AddressSanitizer report."
exit "$status"
