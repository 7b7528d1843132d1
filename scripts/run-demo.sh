#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs Orda Viza.
# Without a configuration of your own (~/.orda-zeit/app.json) it runs against the
# bundled demo server, in a demo home folder under build/, so nothing of yours changes.
# Without a display it runs under Xvfb and saves a screenshot of the main window.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
scripts/install-deps.sh
scripts/build.sh
build=${ORDA_BUILD_DIR:-build}
binary="$repo/$build/orda-viza"

if [ ! -f "$HOME/.orda-zeit/app.json" ]; then
  demo="$repo/$build/demo-home"
  mkdir -p "$demo/.orda-zeit"
  chmod 700 "$demo/.orda-zeit"
  password=${ORDAZ_ADMIN_PASSWORD:-demo}
  # The app starts the demo server itself from server_dir when nothing answers.
  python3 - "$demo/.orda-zeit/app.json" "$repo/server" "$password" <<'PY'
import json, os, sys
path, server, password = sys.argv[1:]
with open(path, "w") as f:
    json.dump({"url": "http://127.0.0.1:8800/app", "user": "admin", "password": password,
               "server_dir": server}, f, indent=2)
os.chmod(path, 0o600)
PY
  export HOME="$demo" XDG_CONFIG_HOME="$demo/.config" XDG_DATA_HOME="$demo/.local/share" \
         XDG_CACHE_HOME="$demo/.cache"
  echo "Demo: http://127.0.0.1:8800/app (admin / $password), home folder $demo"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi

shot="$repo/$build/demo-screenshot.png"
echo "No display: running under Xvfb; screenshot in $shot"
# The session bus inside the virtual display: what it starts on demand (a notification
# daemon) inherits DISPLAY instead of failing to open one over and over.
xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- bash -c '
  "$1" & app=$!
  sleep "${ORDA_DEMO_SECONDS:-15}"
  import -window root "$2"
  kill -TERM $app; wait $app || true
' demo "$binary" "$shot"
echo "Saved $shot"
