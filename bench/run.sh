#!/bin/sh
# Start-up time and memory of orda-viza, chromium --app and a bare WebKitGTK window.
#   bench/run.sh [--rounds N] [--programs orda-viza,chromium,bare] [bench.py options...]
# Installs chromium if it is missing, builds the bare window into bench/build, then runs
# bench.py (see README.md). orda-viza itself is built by:
#   cmake --build build --target orda-viza
set -eu
here=$(cd "$(dirname "$0")" && pwd)

need=""
command -v chromium >/dev/null 2>&1 || need="$need chromium"
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v dbus-daemon >/dev/null 2>&1 || need="$need dbus-daemon"
command -v import >/dev/null 2>&1 || need="$need imagemagick"   # for --screenshots
pkg-config --exists webkit2gtk-4.1 gtk+-3.0 2>/dev/null || need="$need libwebkit2gtk-4.1-dev libgtk-3-dev pkg-config"
if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $need
fi

mkdir -p "$here/build"
if [ ! -x "$here/build/bare_webkit" ] || [ "$here/bare_webkit.c" -nt "$here/build/bare_webkit" ]; then
    # shellcheck disable=SC2046
    cc -O2 -Wall -Wextra -o "$here/build/bare_webkit" "$here/bare_webkit.c" \
        $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
fi

[ -x "$here/../build/orda-viza" ] ||
    echo "note: build/orda-viza not built yet; measuring the others (cmake --build build --target orda-viza)" >&2

exec python3 "$here/bench.py" "$@"
