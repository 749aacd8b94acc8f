#!/usr/bin/env bash
# Cross-builds zumelto-cli and the test program for 64-bit Windows with Debian's MinGW-w64
# (build-win/, Release) and packs dist/zumelto-cli-<version>-win64.zip: the program, which
# needs no DLL beside it, and the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix googletest wine wine64 zip
jobs=$(nproc)

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZUMELTO_GUI=OFF >/dev/null
cmake --build build-win -j "$jobs" --target zumelto-cli zumelto_tests

version=$(sed -n 's/^project(Zumelto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="zumelto-cli-$version-win64"
stage="build-win/dist/$name"
rm -rf "$stage"
mkdir -p "$stage" dist
x86_64-w64-mingw32-strip -o "$stage/zumelto-cli.exe" build-win/src/zumelto-cli.exe
cp README.md "$stage/"
for licence in LICENSE LICENSE.md LICENSE.txt COPYING; do
  [ -f "$licence" ] && cp "$licence" "$stage/"
done
rm -f "dist/$name.zip"
(cd build-win/dist && zip -qr -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip"
