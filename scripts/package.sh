#!/usr/bin/env bash
# Installs what is missing, builds Boundary Lab for release and makes its Debian package in
# BUILD_DIR (default build-package); prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build-package}
BUILD_TYPE=Release scripts/build.sh -DBL_BUILD_TESTS=OFF
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
ls "$(pwd)/$BUILD_DIR"/boundary-lab_*.deb
