#!/usr/bin/env bash
# Sets up, builds and starts Zumelto. Until the windows exist this runs the command-line
# tool on a sample drawing (or on the file given as argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zumelto-cli
file=${1:-../shared/corpus/files/jdu211171__jw_cad__sample.jww}
exec build/src/zumelto-cli info "$file"
