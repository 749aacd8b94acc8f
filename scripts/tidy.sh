#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source under src/ that the
# normal build compiles (build/compile_commands.json). Slow: not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake -S . -B build -G Ninja >/dev/null
git ls-files -z -- 'src/*.cpp' | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build --quiet
