#!/usr/bin/env bash
# The Windows build under wine (scripts/build-windows.sh makes it, with the zip and the
# .msi):
#   - the core and command-line test suite (zumelto_tests.exe) and the desktop program's
#     Qt Test suites, in a test prefix (scripts/wine-prefix.sh);
#   - the real drawings of ../shared/corpus converted by the shipped zumelto-cli.exe and by
#     the Linux zumelto-cli with the same rules; every file written must be byte for byte
#     the same, and so must the fonts both builds read from the drawings;
#   - the .msi: install, upgrade, downgrade refused, uninstall (scripts/test-msi.sh);
#   - the installed desktop program in a virtual display, driven by the keyboard, at
#     scale 1 and 1.5 (scripts/test-windows-window.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb openbox xdotool imagemagick msitools wixl
scripts/build-windows.sh
qt=$(scripts/build-qt-windows.sh | tail -n 1)
version=$(sed -n 's/^project(Zumelto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$PWD/build-win/dist/zumelto-$version-win64"
msi="$PWD/dist/zumelto-$version-win64.msi"

# Arguments pass from Linux to wine as UTF-8.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$PWD/build-win/wine"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
scripts/wine-prefix.sh "$WINEPREFIX" "$qt"
winpath() { printf 'Z:%s' "$(realpath -m "$1")" | tr / '\\'; }

echo "== Windows test suite (wine)"
(cd build-win/tests && wine zumelto_tests.exe --gtest_brief=1)

echo "== the desktop program's Qt Test suites (wine, offscreen)"
ctest --test-dir build-win --output-on-failure -j "$(nproc)" -R '^app[.]'

echo "== Windows conversion of the corpus against the Linux one"
corpus=../shared/corpus/files
if [ ! -d "$corpus" ]; then
  echo "no corpus in $corpus: conversion not compared" >&2
  exit 1
fi
if [ ! -x build/src/zumelto-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target zumelto-cli
fi
linux_cli="$PWD/build/src/zumelto-cli"
windows_cli="$stage/zumelto-cli.exe"
out="$PWD/build-win/corpus"
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"

# Font names in and outside code page 932 (Hangul written as "?", ¥ and — in their
# one-way codes), dimensions and blocks too: the corpus uses ＭＳ ゴシック most.
rules=(--pair "ＭＳ ゴシック" "ＭＳ 明朝①～" --other "Noto Sans 한국어 ¥—" --dimensions --blocks)
linux_status=0
windows_status=0
"$linux_cli" convert --output-dir "$out/linux" "${rules[@]}" "$corpus" >"$out/linux.txt" 2>&1 ||
  linux_status=$?
wine "$windows_cli" convert --output-dir "$(winpath "$out/windows")" "${rules[@]}" \
  "$(winpath "$corpus")" >"$out/windows.txt" 2>&1 || windows_status=$?
if [ "$linux_status" != "$windows_status" ]; then
  echo "exit status: Linux $linux_status, Windows $windows_status" >&2
  exit 1
fi
# Each run leaves its log, named after its time; everything else is alike.
for side in linux windows; do
  logs=$(find "$out/$side" -maxdepth 1 -name 'zumelto-*.log.jsonl' | wc -l)
  [ "$logs" -eq 1 ] || { echo "the $side run left $logs run logs, not one" >&2; exit 1; }
done
if ! diff -r -q -x 'zumelto-*.log.jsonl' "$out/linux" "$out/windows"; then
  echo "the Windows build wrote other files than the Linux build" >&2
  exit 1
fi
written=$(find "$out/linux" -type f ! -name 'zumelto-*.log.jsonl' | wc -l)
[ "$written" -gt 0 ] || { echo "nothing was written" >&2; exit 1; }

# The fonts both builds read, given the same relative names.
names=()
while IFS= read -r -d '' f; do names+=("$(basename "$f")"); done < <(find "$corpus" -maxdepth 1 -type f -print0 | sort -z)
(cd "$corpus" && "$linux_cli" fonts --json "${names[@]}") >"$out/fonts-linux.json" || true
(cd "$corpus" && wine "$windows_cli" fonts --json "${names[@]}") | tr -d '\r' >"$out/fonts-windows.json" || true
if ! cmp -s "$out/fonts-linux.json" "$out/fonts-windows.json"; then
  echo "the Windows build reads other fonts than the Linux build" >&2
  exit 1
fi
echo "$written files written alike by both builds; the fonts of ${#names[@]} files read alike"

echo "== the installer (wine)"
scripts/test-msi.sh "$msi" "$stage"

echo "== the installed desktop program in a virtual display (wine), at scale 1 and 1.5"
scripts/test-windows-window.sh "$msi" "$linux_cli"
scripts/test-windows-window.sh "$msi" "$linux_cli" 1.5
