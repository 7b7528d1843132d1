#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into ./build-fuzz (or $ORDA_FUZZ_DIR)
# and runs each for a while against its checked-in seeds in fuzz/corpus/<name>/.
#   scripts/fuzz.sh                 every target, 20 s each
#   scripts/fuzz.sh 300 status      only fuzz_status, five minutes
#   scripts/fuzz.sh 0               each target once over its seeds, no mutation
# New inputs go to build-fuzz/corpus/<name>/, crashes to build-fuzz/crashes/<name>/;
# the checked-in seeds are only read. Exits non-zero when a target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
seconds=${1:-20}
shift || true
dir=${ORDA_FUZZ_DIR:-build-fuzz}
jobs=${ORDA_JOBS:-2}

scripts/install-deps.sh fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DORDA_BUILD_APP=OFF -DORDA_BUILD_TESTS=OFF -DORDA_BUILD_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs"

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); names+=("${n#fuzz_}"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# GLib's slice allocator keeps blocks in pages of its own, where LeakSanitizer cannot tell a
# lost GVariant from a free one; plain malloc lets it see them.
export G_SLICE=${G_SLICE:-always-malloc}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
printf '%-14s %10s %8s %8s %8s %s\n' target runs exec/s cov ft result
for name in "${names[@]}"; do
  binary="$repo/$dir/fuzz/fuzz_$name"
  work="$repo/$dir/corpus/$name" crashes="$repo/$dir/crashes/$name"
  log="$repo/$dir/fuzz_$name.log"
  mkdir -p "$work" "$crashes" "fuzz/corpus/$name"
  result=ok
  if [ "$seconds" -eq 0 ]; then
    run=(-runs=0 "$repo/fuzz/corpus/$name")
  else
    run=(-max_total_time="$seconds" "$work" "$repo/fuzz/corpus/$name")
  fi
  # fuzz/fuzz_<name>.options: the target's own flags, one a line.
  extra=()
  [ -f "fuzz/fuzz_$name.options" ] && mapfile -t extra < <(grep -v '^#' "fuzz/fuzz_$name.options")
  "$binary" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" \
            -artifact_prefix="$crashes/" "${run[@]}" >"$log" 2>&1 || result="FAULT (see $log)"
  [ "$result" = ok ] || failed+=("$name")
  # The last status line: "#123 DONE cov: 45 ft: 67 corp: ... exec/s: 890 ..."
  line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$line")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
  rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log" | tail -1)
  printf '%-14s %10s %8s %8s %8s %s\n' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}" >&2
  exit 1
fi
