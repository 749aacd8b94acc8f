#!/usr/bin/env bash
# Builds the fuzz targets and runs libFuzzer on one of them for a given time.
#
# Usage: fuzz/run.sh [target [seconds [libFuzzer flags...]]]: target is jww (default),
# settings, legacy, filelist or cli; 600 seconds by default. Work files go to
# fuzz/work/<target>/ (git-ignored): the growing corpus, the log fuzz.log and the failing
# inputs (crash-*, timeout-*, oom-*, leak-*). FUZZ_JOBS > 1 runs that many workers in
# fork mode; FUZZ_REAL=1 adds the real drawings to the seeds of jww and filelist.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

TARGET="${1:-jww}"
shift || true
SECONDS_TOTAL="${1:-600}"
shift || true
JOBS="${FUZZ_JOBS:-1}"

fuzz_build
work="$(pwd)/fuzz/work/$TARGET"
mkdir -p "$work/corpus" "$work/artifacts"
mapfile -t seeds < <(fuzz_seed_dirs "$TARGET" "$([ "${FUZZ_REAL:-0}" = 1 ] && echo real)")

fork=()
[ "$JOBS" -gt 1 ] && fork=(-fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
# New inputs go to the first folder, the work corpus; the seed folders are only read.
# shellcheck disable=SC2046
"build-fuzz/fuzz/fuzz_$TARGET" "$work/corpus" "${seeds[@]}" "${fork[@]}" $(fuzz_flags "$TARGET") \
  -max_total_time="$SECONDS_TOTAL" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$@" 2>&1 | tee "$work/fuzz.log"
