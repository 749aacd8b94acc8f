#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source under src/ that the
# build in build/ compiles (its compile_commands.json; the desktop program's sources only
# when that build has it). Exits non-zero on any finding. Slow (about 6 minutes of CPU
# time for the whole tree), so it is not part of the test command: run it by hand, or
# with file names to check just those.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake -S . -B build -G Ninja >/dev/null
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  files=()
  while IFS= read -r f; do
    grep -qF "\"file\": \"$PWD/$f\"" build/compile_commands.json && files+=("$f")
  done < <(git ls-files -- 'src/*.cpp')
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build --quiet
