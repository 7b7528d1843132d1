#!/usr/bin/env bash
# Builds the Debian package into ./build-deb (or $ORDA_DEB_DIR): orda-viza_<version>_<arch>.deb,
# installed to /usr. Install it with: sudo apt-get install ./build-deb/orda-viza_*.deb
#   scripts/package.sh --check     also unpacks it (dpkg -x) into a temporary folder and
#                                  starts it from its desktop entry under Xvfb
# scripts/package-check.sh installs it with apt, checks the installed program and purges it.
set -euo pipefail
mode=${1:-}
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${ORDA_DEB_DIR:-build-deb}
jobs=${ORDA_JOBS:-2}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DORDA_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/orda-viza_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/orda-viza_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
echo "Built $deb"

check() {
  (cd tests/e2e && env "$@" ORDA_SOURCE="$(cd ../.. && pwd)" \
     ORDA_PACKAGE_SCREENSHOT="$(cd ../.. && pwd)/$dir/package-screenshot.png" \
     python3 -m unittest -v test_package)
}
case "$mode" in
  --check) check ORDA_PACKAGE_DEB="$(pwd)/$deb" ;;
  "") ;;
  *) echo "unknown option $mode" >&2; exit 2 ;;
esac
