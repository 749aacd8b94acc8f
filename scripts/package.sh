#!/usr/bin/env bash
# Builds the Debian package build/package/zumelto_<version>_amd64.deb in the normal build
# folder (build/), installing the packages the build needs when they are missing. Only the
# installed programs and files are built, not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qt6-base-dev help2man dpkg-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zumelto_installed
rm -f build/package/zumelto_*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/package/zumelto_*.deb
