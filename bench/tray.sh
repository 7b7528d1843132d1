#!/usr/bin/env bash
# The tray menu at scale (bench/tray_bench.cpp): builds the bench against a tree's build
# folder and prints one row per N.
#
#   bench/tray.sh [--tree DIR] [N ...]      DIR defaults to this checkout (built with
#                                           scripts/build.sh); N to 10 100 1000 10000
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/.." && pwd)
if [ "${1:-}" = "--tree" ]; then tree=$(cd "$2" && pwd); shift 2; fi
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10 100 1000 10000)
build="$tree/build"
out="$build/bench"
mkdir -p "$out"
# Against the tree's own headers and libraries, so the same bench measures older code.
g++ -std=c++20 -O2 -g -I"$tree/src" "$here/tray_bench.cpp" -o "$out/tray_bench" \
    "$build/liborda_logic.a" "$build/liborda_linux.a" "$build/liborda_platform.a" \
    $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gio-2.0 gio-unix-2.0 \
      gtk-layer-shell-0 nlohmann_json 2>/dev/null || \
      pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gio-2.0 gio-unix-2.0 \
      gtk-layer-shell-0)
printf '%6s  %9s  %9s  %9s  %7s  %11s  %11s  %8s\n' N "new ms" "stall ms" "same ms" signals \
    "layout ms" "group ms" "KiB/line"
for n in "${sizes[@]}"; do
    "$out/tray_bench" "$n"
done
