#!/usr/bin/env bash
# Times zumelto-cli against plain copies, all in the same run, and prints the ratios:
#   convert --jobs 1 of a folder of corpus copies (>= 200 MB) vs cp -r of that folder,
#   convert --jobs 2 vs --jobs 1,
#   the same two writing to memory (/dev/shm), where the disk does not bound them,
#   list of a folder of 10,000 drawings (headers only).
# Usage: bench/bench_cli.sh [BUILD_DIR] (default build; configured as Release when it has
# no zumelto-cli yet).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=${ZUMELTO_CORPUS_DIR:-../shared/corpus/files}
min_mb=${MIN_MB:-200}

if [ ! -x "$build/src/zumelto-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zumelto-cli >/dev/null
fi
cli=$(realpath "$build/src/zumelto-cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/zumelto-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A folder of corpus copies, one subfolder per copy, until it holds min_mb.
corpus_bytes=$(cat "$corpus"/*.[jJ][wW][wWsS] | wc -c)
copies=$(((min_mb * 1024 * 1024 + corpus_bytes - 1) / corpus_bytes))
mkdir -p "$work/src"
for ((i = 0; i < copies; i++)); do
  mkdir "$work/src/copy$i"
  cp "$corpus"/*.[jJ][wW][wWsS] "$work/src/copy$i/"
done
total_mb=$(du -sm "$work/src" | cut -f1)
cat "$work"/src/*/* >/dev/null  # all runs start from a warm cache

t=$(now); cp -r "$work/src" "$work/cp"; sync -f "$work/cp"; t_cp=$(elapsed "$t")
rm -rf "$work/cp"
run_convert() {
  mkdir -p "$work/out$1"
  local t; t=$(now)
  "$cli" convert --recursive --jobs "$1" --other "ＭＳ ゴシック" --output-dir "$work/out$1" "$work/src" >/dev/null || echo "zumelto-cli convert --jobs $1 failed" >&2
  sync -f "$work/out$1"
  elapsed "$t"
}
t_j1=$(run_convert 1)
rm -rf "$work/out1"
t_j2=$(run_convert 2)
rm -rf "$work/out2"

# The same two runs writing to memory (/dev/shm), where the disk does not bound the time:
# the speed-up there shows how the work itself spreads over the cores.
t_m1="" t_m2=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  mem=$(mktemp -d /dev/shm/zumelto-bench.XXXXXX)
  trap 'rm -rf "$work" "$mem"' EXIT
  run_memory() {
    mkdir -p "$mem/out$1"
    local t; t=$(now)
    "$cli" convert --recursive --jobs "$1" --other "ＭＳ ゴシック" --output-dir "$mem/out$1" "$work/src" >/dev/null || echo "zumelto-cli convert --jobs $1 failed" >&2
    elapsed "$t"
  }
  t_m1=$(run_memory 1); rm -rf "$mem/out1"
  t_m2=$(run_memory 2); rm -rf "$mem/out2"
  t_m1b=$(run_memory 1); rm -rf "$mem/out1"
  t_m2b=$(run_memory 2); rm -rf "$mem/out2"
  # The better of two runs each, since a run this short swings with the machine.
  t_m1=$(awk -v a="$t_m1" -v b="$t_m1b" 'BEGIN { print (a < b ? a : b) }')
  t_m2=$(awk -v a="$t_m2" -v b="$t_m2b" 'BEGIN { print (a < b ? a : b) }')
fi
rm -rf "$work/src"

# 10,000 small drawings, each its own file.
small=$(ls -S "$corpus"/*.jww | tail -1)
mkdir "$work/list"
for ((i = 0; i < 10000; i++)); do cp "$small" "$work/list/d$i.jww"; done
"$cli" list "$work/list" >/dev/null  # warm cache
t=$(now); "$cli" list "$work/list" >/dev/null; t_list=$(elapsed "$t")

printf 'folder: %d copies of the corpus, %d MB, %d files\n' "$copies" "$total_mb" \
  "$((copies * $(ls "$corpus"/*.[jJ][wW][wWsS] | wc -l)))"
printf 'cp -r:                 %6.2f s\n' "$t_cp"
printf 'convert --jobs 1:      %6.2f s  (%s x cp -r; target <= 4)\n' "$t_j1" "$(ratio "$t_j1" "$t_cp")"
printf 'convert --jobs 2:      %6.2f s  (--jobs 1 / --jobs 2 = %s; target >= 1.6 on 2 cores)\n' \
  "$t_j2" "$(ratio "$t_j1" "$t_j2")"
if [ -n "$t_m1" ]; then
  printf 'in memory, --jobs 1:   %6.2f s\n' "$t_m1"
  printf 'in memory, --jobs 2:   %6.2f s  (--jobs 1 / --jobs 2 = %s)\n' "$t_m2" "$(ratio "$t_m1" "$t_m2")"
fi
printf 'list 10,000 drawings:  %6.2f s  (target < 1 s)\n' "$t_list"
