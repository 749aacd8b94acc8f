#!/usr/bin/env bash
# Builds the fuzz target and runs libFuzzer on the drawing and figure codec for a given time.
#
# Usage: fuzz/run.sh [seconds [libFuzzer flags...]] (default 600 s). Work files go to
# fuzz/work/ (git-ignored); crashes, timeouts and out-of-memory inputs to
# fuzz/work/artifacts/. FUZZ_JOBS sets the number of parallel workers (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TOTAL="${1:-600}"
shift || true
JOBS="${FUZZ_JOBS:-2}"  # the machine has 2 cores
CORPUS_FILES="${ZUMELTO_CORPUS_DIR:-$(pwd)/../shared/corpus/files}"

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZUMELTO_FUZZ=ON \
    -DZUMELTO_TESTS=OFF -DZUMELTO_SANITIZE=ON
fi
cmake --build build-fuzz --target fuzz_jww fuzz_make_seeds

mkdir -p fuzz/work/corpus fuzz/work/artifacts
# Seeds: the real drawings (copied into the scratch corpus, which libFuzzer rewrites),
# the crafted drawings and the regression inputs.
cp -n "$CORPUS_FILES"/*.jww "$CORPUS_FILES"/*.[jJ][wW][sS] fuzz/work/corpus/ 2>/dev/null || true
build-fuzz/fuzz/fuzz_make_seeds fuzz/work/corpus
find fuzz/cases -maxdepth 1 -type f ! -name '.*' -exec cp -n {} fuzz/work/corpus/ \;

build-fuzz/fuzz/fuzz_jww fuzz/work/corpus \
  -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$SECONDS_TOTAL" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix=fuzz/work/artifacts/ -print_final_stats=1 "$@" 2>&1 | tee fuzz/work/fuzz.log
