#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  gir1.2-dbusmenu-glib-0.4
  python3 python3-gi python3-dbus python3-dbusmock gir1.2-glib-2.0
  xvfb xauth dbus dbus-x11 x11-utils xdotool imagemagick procps librsvg2-common
  libgtk-layer-shell-dev gir1.2-atspi-2.0 at-spi2-core xcompmgr
  adwaita-icon-theme libxss1 libnotify-bin dpkg-dev file desktop-file-utils appstream gettext
  python3-xlib xfwm4
)
# Optional group: "fuzz" adds clang and its libFuzzer runtime (scripts/fuzz.sh).
# Optional group "wayland": real compositors, panels and notification daemons that the
# desktop tests start headless (tests/e2e/test_wayland*.py skip what is missing).
for group in "$@"; do
  case "$group" in
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    wayland) packages+=(gnome-shell mutter sway kwin-wayland xwayland weston wayland-utils
                        xfce4-panel xfwm4 waybar mate-notification-daemon grim wtype) ;;
    # Optional group "plasma": a real Plasma panel for tests/e2e/test_plasma_tray.py (about
    # 190 packages, 1.5 min to install); the shell needs the desktop's layout and Qt's
    # Wayland plugin besides the workspace.
    plasma) packages+=(plasma-workspace plasma-desktop qtwayland5) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# plasma-workspace makes its waiter (plasma_waitforname, which never takes the name) the
# activatable org.freedesktop.Notifications of every session bus, in place of MATE's daemon
# that the notification tests start on demand. plasmashell owns the name by itself, so the
# waiter's file is put aside (a local dpkg diversion, undone with dpkg-divert --remove).
plasma_notes=/usr/share/dbus-1/services/org.kde.plasma.Notifications.service
if [ -e "$plasma_notes" ] && [[ " $* " == *" plasma "* ]]; then
  $sudo dpkg-divert --local --rename --divert "$plasma_notes.orda-off" --add "$plasma_notes"
fi
