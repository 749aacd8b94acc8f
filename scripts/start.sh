#!/usr/bin/env bash
# Sets up, builds and starts Zumelto's desktop program. Without a display it says so and
# shows what a sample drawing holds with the command-line tool instead (or the file given
# as argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qt6-base-dev qt6-qpa-plugins qt6-wayland qt6-translations-l10n fonts-noto-cjk
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the window cannot open."
  echo "Showing a sample drawing with the command-line tool instead."
  cmake --build build -j "$(nproc)" --target zumelto-cli
  file=${1:-../shared/corpus/files/jdu211171__jw_cad__sample.jww}
  exec build/src/zumelto-cli info "$file"
fi
cmake --build build -j "$(nproc)" --target zumelto
exec build/src/app/zumelto
