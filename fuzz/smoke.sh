#!/usr/bin/env bash
# Builds the fuzz targets and runs each briefly over its seeds and regression inputs, so
# that a target that no longer builds, or fails on its first inputs, is caught. Skipped
# without clang. FUZZ_SMOKE_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz smoke: clang++ not found, skipped"
  exit 0
fi
SMOKE_SECONDS="${FUZZ_SMOKE_SECONDS:-30}"

FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$(nproc)}" fuzz_build
root="$(pwd)/fuzz/work/smoke"
for target in "${FUZZ_TARGETS[@]}"; do
  rm -rf "${root:?}/$target"
  mkdir -p "$root/$target/corpus"
  mapfile -t seeds < <(fuzz_seed_dirs "$target")
  log="$root/$target/fuzz.log"
  # shellcheck disable=SC2046
  if ! "build-fuzz/fuzz/fuzz_$target" "$root/$target/corpus" "${seeds[@]}" $(fuzz_flags "$target") \
    -max_total_time="$SMOKE_SECONDS" -artifact_prefix="$root/$target/" -print_final_stats=1 \
    >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz smoke: fuzz_$target failed; the input is in $root/$target/" >&2
    exit 1
  fi
  stats=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  runs=$(grep -oE 'number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+' || true)
  echo "fuzz_$target: ${runs:-?} runs, ${stats:-no coverage line}"
done
