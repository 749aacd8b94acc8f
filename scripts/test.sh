#!/usr/bin/env bash
# Sets up, builds and runs every test three times: a normal build, one with
# AddressSanitizer and UBSan, and the batch code (multi-threaded) with ThreadSanitizer;
# then the Windows build under wine: the core, the command line, the desktop program's
# suites, the installer and the installed window (scripts/test-windows.sh).
# The desktop program's tests run on Qt's "offscreen" platform, so no display is needed.
# Last, the Debian package is made from the normal build and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qt6-base-dev qt6-qpa-plugins fonts-noto-cjk locales clang-format help2man \
  dpkg-dev lintian
# Japanese, the users' locale, for the Windows program under wine.
for wanted in ja_JP; do
  if ! locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8$"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO sed -i "s/^# *\($wanted.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done
jobs=$(nproc)

echo "== format"
scripts/check-format.sh

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUMELTO_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UBSan build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUMELTO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer build: the batch and the command line"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUMELTO_TSAN=ON \
  -DZUMELTO_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target zumelto_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Batch|Backups|SourceSet|CliConvert|ConvertCommand|FileUtil|StrToAnsiBytes)'

echo "== Debian package: made from build/, checked with lintian, run unpacked"
scripts/test-package.sh

echo "== Windows build (MinGW-w64, Qt) under wine: the suites, the corpus converted alike by the"
echo "   Windows and the Linux zumelto-cli, the installer and the installed window"
scripts/test-windows.sh

echo "== fuzz targets: a short run of each (clang only)"
fuzz/smoke.sh
