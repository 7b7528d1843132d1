#!/usr/bin/env bash
# Builds the Debian package, installs it with apt on this machine and checks the installed
# copy: its file list, the desktop entry and AppStream validators, then the program started
# from the installed menu entry's Exec line under Xvfb against the demo server
# (tests/e2e/test_package.py on /usr). The package is purged again afterwards, also when a
# check fails, so the machine is left as it was. Needs root, or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
app_id=de.tannvolk.OrdaViza
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -q -o DPkg::Lock::Timeout=300)

installed() { dpkg-query -W -f='${Status}' orda-viza 2>/dev/null | grep -q "install ok installed"; }
if installed; then
  echo "orda-viza is installed already (a run cut short?): it is replaced, and purged at the end"
fi

scripts/package.sh
dir=${ORDA_DEB_DIR:-build-deb}
deb=$(ls "$dir"/orda-viza_*.deb)

before=$(mktemp)
dpkg-query -W -f='${Package}\n' | sort >"$before"
cleanup() {
  local rc=$?
  echo "== apt-get purge orda-viza"
  "${apt[@]}" purge orda-viza >/dev/null || rc=1
  if installed || [ -e /usr/bin/orda-viza ] || [ -e /usr/share/orda-viza ]; then
    echo "orda-viza is still on this machine" >&2
    rc=1
  fi
  rm -f "$before"
  echo "package check: $(( $(date +%s) - started )) s, $([ $rc -eq 0 ] && echo passed || echo FAILED)"
  exit $rc
}
trap cleanup EXIT

echo "== apt-get install ./$deb"
"${apt[@]}" install "./$deb" >/dev/null
# Whatever apt pulled in besides the package stays: those are its dependencies, not ours
# to remove.
extra=$(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$before" - | grep -vx orda-viza || true)
[ -z "$extra" ] || echo "installed with it: $(echo $extra)"

echo "== dpkg -L orda-viza"
files=$(dpkg -L orda-viza)
for f in /usr/bin/orda-viza /usr/share/orda-viza/agent/tracker.py \
         /usr/share/orda-viza/icons/tray/heart-22.png \
         /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml; do
  grep -qxF "$f" <<<"$files" || { echo "not in the package: $f" >&2; exit 1; }
done
outside=$(grep -vE '^/(\.|usr(/.*)?)$' <<<"$files" || true)
[ -z "$outside" ] || { echo "files outside /usr: $outside" >&2; exit 1; }
echo "$(wc -l <<<"$files") paths, all under /usr"
dpkg --verify orda-viza

echo "== desktop-file-validate"
# Errors fail the run (its exit code); hints are printed, not counted.
desktop-file-validate /usr/share/applications/$app_id.desktop
echo passed

echo "== appstreamcli validate"
# --strict: warnings fail the run too; pedantic hints do not.
appstreamcli validate --no-net --strict /usr/share/metainfo/$app_id.metainfo.xml

echo "== started from the installed menu entry"
source_dir=$(pwd)
(cd tests/e2e && env ORDA_PACKAGE_ROOT=/ ORDA_SOURCE="$source_dir" \
   ORDA_PACKAGE_SCREENSHOT="$source_dir/$dir/package-screenshot.png" \
   python3 -m unittest -v test_package)
