#!/usr/bin/env bash
# The batch benchmark on big drawings: a folder of 8 synthetic drawings of about 25 MB
# each plus one copy of the corpus (about 200 MB), converted by zumelto-cli and copied
# with cp -r, each measured in turn in every round, and the ratios of each round printed:
#   in memory (source and output in /dev/shm): convert --jobs 1 against cp -r,
#                                              convert --jobs 2 speed-up over --jobs 1;
#   on disk: convert --jobs 1 against cp -r + sync -f;
#   the run log: convert --jobs 1 (which writes one) against convert --jobs 1 --no-log, in
#   memory and on disk; and convert --resume over a folder already up to date (every
#   target's SHA-256 read again) against cat of those targets, with --jobs 1 and with the
#   default --jobs.
# For reference it also copies the folder in two halves at once (cp -r twice): the speed-up
# the machine's own copying gets from a second core; and converts the two halves at once in
# two --jobs 1 processes: what a second core gives the conversion with nothing shared.
# Each line gives wall time, user and kernel CPU time and minor page faults. Each round
# also times a fixed loop on each of the first CPUs (taskset) before --jobs 1 and after
# --jobs 2: on a virtual machine one core may run slower than another for a while, and
# --jobs 2 cannot then be twice as fast as --jobs 1 on the faster core; the round prints
# the most it could be.
#
# Usage: bench/bench_batch.sh [BUILD_DIR [ROUNDS]] (default build-bench, 3 rounds;
# configured as a Release build with the benchmarks when it has no zumelto-cli yet).
# DISK_DIR: where the on-disk folders go (default /var/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rounds=${2:-3}
corpus=${ZUMELTO_CORPUS_DIR:-../shared/corpus/files}
disk=${DISK_DIR:-/var/tmp}
big=${BIG_DRAWINGS:-8}
entities=${BIG_ENTITIES:-190000}  # about 25 MB each

[ -x /usr/bin/time ] || { echo "bench_batch.sh needs GNU time (apt-get install time)" >&2; exit 1; }
[ -d /dev/shm ] && [ -w /dev/shm ] || { echo "bench_batch.sh needs a writable /dev/shm" >&2; exit 1; }
if [ ! -x "$build/src/zumelto-cli" ] || [ ! -x "$build/bench/zumelto_make_drawing" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUMELTO_BENCH=ON \
    -DZUMELTO_TESTS=OFF -DZUMELTO_GUI=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zumelto-cli zumelto_make_drawing >/dev/null
fi
cli=$(realpath "$build/src/zumelto-cli")

mem=$(mktemp -d /dev/shm/zumelto-bench-batch.XXXXXX)
dsk=$(mktemp -d "$disk/zumelto-bench-batch.XXXXXX")
trap 'rm -rf "$mem" "$dsk"' EXIT

# The folder, built once in memory and copied to disk.
mkdir "$mem/src"
for ((i = 1; i <= big; i++)); do
  "$build/bench/zumelto_make_drawing" "$entities" "$mem/src/big$i.jww"
done
cp "$corpus"/*.[jJ][wW][wWsS] "$mem/src/"
cp -r "$mem/src" "$dsk/src"
sync -f "$dsk/src"
# The same files in two halves (hard links, every other file by name, so that the big
# drawings, next to each other by name, split evenly), for cp -r of both halves at once:
# how far the machine's own copying gains from a second core.
mkdir "$mem/h1" "$mem/h2"
i=0
while IFS= read -r -d '' f; do
  ln "$f" "$mem/h$((i % 2 + 1))/"
  i=$((i + 1))
done < <(find "$mem/src" -type f -print0 | sort -z)
files=$(find "$mem/src" -type f | wc -l)
mb=$(du -sm "$mem/src" | cut -f1)

# Runs a command and prints "wall user sys faults". The wall time is taken to the
# microsecond around the command itself (GNU time gives it in steps of 10 ms, which is 7%
# of a 0.15 s run); the CPU times and faults are GNU time's.
measure() {
  local f w
  f=$(mktemp)
  w=$(mktemp)
  /usr/bin/time -o "$f" -f '%U %S %R' bash -c \
    'w=$1; shift; t0=$EPOCHREALTIME; "$@" >/dev/null; rc=$?; echo "$t0 $EPOCHREALTIME" >"$w"; exit $rc' \
    bash "$w" "$@"
  awk -v cpu="$(cat "$f")" '{ printf "%.3f %s\n", $2 - $1, cpu }' "$w"
  rm -f "$f" "$w"
}
font="ＭＳ ゴシック"  # the font every conversion gives the other texts
convert() {  # convert JOBS SRC OUT [OPTION...]: in memory a command is timed alone
  local jobs=$1 src=$2 out=$3
  shift 3
  measure "$cli" convert --jobs "$jobs" --other "$font" --output-dir "$out" "$@" "$src"
}
synced() {  # synced OUT CMD...: on disk, CMD and then sync -f of the folder it wrote
  local out=$1
  shift
  measure sh -c 'o=$1; shift; "$@" && sync -f "$o"' sh "$out" "$@"
}
# Times a fixed loop on each of the first four CPUs this process may use and prints
# "cpuN MS ..." followed by the best --jobs 2 speed-up those CPU speeds allow over one
# worker on the fastest of them: (v1 + v2) / v1 for the two fastest speeds v = 1 / MS.
cpu_speeds() {
  command -v taskset >/dev/null || { echo "(taskset missing)"; return; }
  local cpus c t0 out=""
  cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ for (i = $1; i <= ($2 == "" ? $1 : $2); i++) print i }' | head -4)
  for c in $cpus; do
    t0=$EPOCHREALTIME
    taskset -c "$c" awk 'BEGIN { for (i = 0; i < 3000000; i++) s += i }'
    out+="cpu$c $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) * 1000 }') "
  done
  echo "${out% }" | awk '{ for (i = 2; i <= NF; i += 2) v[++n] = 1 / $i
    m1 = 0; m2 = 0; for (i = 1; i <= n; i++) if (v[i] > m1) { m2 = m1; m1 = v[i] } else if (v[i] > m2) m2 = v[i]
    printf "%s ms; --jobs 2 at most %.2fx\n", $0, (n > 1 ? (m1 + m2) / m1 : 1) }'
}
copy_halves() {  # copy_halves OUT: cp -r of the two halves at once
  measure sh -c 'cp -r "$1/h1" "$2/h1" & p=$!; cp -r "$1/h2" "$2/h2" && wait "$p"' sh "$mem" "$1"
}
# Two --jobs 1 processes at once, one on each half: what two workers gain on this machine
# with nothing shared between them, for comparison with --jobs 2.
convert_halves() {  # convert_halves OUT
  mkdir -p "$1/h1" "$1/h2"
  measure sh -c '"$1" convert --jobs 1 --other "$2" --output-dir "$4/h1" "$3/h1" & p=$!
    "$1" convert --jobs 1 --other "$2" --output-dir "$4/h2" "$3/h2" && wait "$p"' \
    sh "$cli" "$font" "$mem" "$1"
}
fresh() { rm -rf "$1"; mkdir -p "$1"; }
# Removes what the disk steps wrote and flushes the removal, untimed: otherwise the next
# step would pay for freeing the last one's 200 MB (on this ext4 the kernel's work for a
# removal left unflushed slowed the conversion after it by up to 2x, and cp -r hardly).
clear_disk() { rm -rf "$dsk/cp" "$dsk/o1"; sync -f "$dsk"; }
line() { printf '  %-34s %7.3f s  user %5.2f  sys %5.2f  faults %7d\n' "$1" $2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
wall() { echo "$1" | cut -d' ' -f1; }

printf 'folder: %d files, %d MB (%d synthetic drawings of %d entities and the corpus)\n' \
  "$files" "$mb" "$big" "$entities"
cat "$mem"/src/* "$dsk"/src/* >/dev/null  # warm cache
declare -a r_mem1 r_mem2 r_disk r_log r_dlog r_res1 r_resn
# The folder converted once, for --resume to find up to date.
mkdir "$mem/up"
"$cli" convert --other "$font" --output-dir "$mem/up" "$mem/src" >/dev/null
up_mb=$(du -sm --exclude='*.jsonl' "$mem/up" | cut -f1)
for ((r = 1; r <= rounds; r++)); do
  echo "round $r"
  rm -rf "$mem/cp"; m_cp=$(measure cp -r "$mem/src" "$mem/cp"); rm -rf "$mem/cp"
  fresh "$mem/cp2"; m_cp2=$(copy_halves "$mem/cp2"); rm -rf "$mem/cp2"
  speeds1=$(cpu_speeds)
  fresh "$mem/o1"; m_j1=$(convert 1 "$mem/src" "$mem/o1"); rm -rf "$mem/o1"
  fresh "$mem/o2"; m_j2=$(convert 2 "$mem/src" "$mem/o2"); rm -rf "$mem/o2"
  fresh "$mem/o3"; m_jh=$(convert_halves "$mem/o3"); rm -rf "$mem/o3"
  fresh "$mem/o4"; m_nolog=$(convert 1 "$mem/src" "$mem/o4" --no-log); rm -rf "$mem/o4"
  fresh "$mem/o5"; m_log=$(convert 1 "$mem/src" "$mem/o5"); rm -rf "$mem/o5"
  m_read=$(measure sh -c 'cat "$1"/*.[jJ][wW][wWsS] >/dev/null' sh "$mem/up")
  m_res1=$(measure "$cli" convert --jobs 1 --resume --no-log --other "$font" --output-dir "$mem/up" "$mem/src")
  m_resn=$(measure "$cli" convert --resume --no-log --other "$font" --output-dir "$mem/up" "$mem/src")
  speeds2=$(cpu_speeds)
  clear_disk; d_cp=$(synced "$dsk/cp" cp -r "$dsk/src" "$dsk/cp")
  clear_disk; mkdir "$dsk/o1"
  d_j1=$(synced "$dsk/o1" "$cli" convert --jobs 1 --other "$font" --output-dir "$dsk/o1" "$dsk/src")
  clear_disk; mkdir "$dsk/o1"
  d_nolog=$(synced "$dsk/o1" "$cli" convert --jobs 1 --no-log --other "$font" --output-dir "$dsk/o1" "$dsk/src")
  clear_disk
  line "in memory, cp -r" "$m_cp"
  line "in memory, cp -r of halves at once" "$m_cp2"
  line "in memory, convert --jobs 1" "$m_j1"
  line "in memory, convert --jobs 2" "$m_j2"
  line "in memory, two --jobs 1 on halves" "$m_jh"
  printf '  CPU speeds before --jobs 1: %s\n  CPU speeds after --jobs 2:  %s\n' "$speeds1" "$speeds2"
  line "on disk, cp -r + sync -f" "$d_cp"
  line "on disk, convert --jobs 1" "$d_j1"
  line "in memory, convert --jobs 1 --no-log" "$m_nolog"
  line "in memory, convert --jobs 1 (log)" "$m_log"
  line "on disk, convert --jobs 1 --no-log" "$d_nolog"
  line "in memory, cat of the targets" "$m_read"
  line "in memory, --resume --jobs 1" "$m_res1"
  line "in memory, --resume" "$m_resn"
  r_mem1[r]=$(ratio "$(wall "$m_j1")" "$(wall "$m_cp")")
  r_mem2[r]=$(ratio "$(wall "$m_j1")" "$(wall "$m_j2")")
  r_disk[r]=$(ratio "$(wall "$d_j1")" "$(wall "$d_cp")")
  r_log[r]=$(ratio "$(wall "$m_log")" "$(wall "$m_nolog")")
  r_dlog[r]=$(ratio "$(wall "$d_j1")" "$(wall "$d_nolog")")
  r_res1[r]=$(awk -v mb="$up_mb" -v t="$(wall "$m_res1")" 'BEGIN { printf "%.0f", mb / t }')
  r_resn[r]=$(awk -v mb="$up_mb" -v t="$(wall "$m_resn")" 'BEGIN { printf "%.0f", mb / t }')
  printf '  in memory: --jobs 1 = %sx cp -r (target <= 4); --jobs 2 speed-up %sx (target >= 1.7)\n' \
    "${r_mem1[r]}" "${r_mem2[r]}"
  printf '             cp -r of two halves at once: %sx faster than one cp -r\n' \
    "$(ratio "$(wall "$m_cp")" "$(wall "$m_cp2")")"
  printf '             two --jobs 1 processes on the halves at once: %sx faster than --jobs 1\n' \
    "$(ratio "$(wall "$m_j1")" "$(wall "$m_jh")")"
  printf '  on disk:   --jobs 1 = %sx cp -r + sync -f (target <= 1.5)\n' "${r_disk[r]}"
  printf '  run log:   %sx --no-log in memory, %sx on disk (target <= 1.05)\n' "${r_log[r]}" "${r_dlog[r]}"
  printf '  --resume over %d MB up to date: %s MB/s with --jobs 1, %s MB/s with all jobs; cat %s MB/s\n' \
    "$up_mb" "${r_res1[r]}" "${r_resn[r]}" \
    "$(awk -v mb="$up_mb" -v t="$(wall "$m_read")" 'BEGIN { printf "%.0f", mb / t }')"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
printf 'median of %d rounds: in memory %sx cp -r, --jobs 2 speed-up %sx; on disk %sx\n' "$rounds" \
  "$(median "${r_mem1[@]}")" "$(median "${r_mem2[@]}")" "$(median "${r_disk[@]}")"
printf '  run log %sx --no-log in memory, %sx on disk; --resume %s MB/s (--jobs 1), %s MB/s (all jobs)\n' \
  "$(median "${r_log[@]}")" "$(median "${r_dlog[@]}")" "$(median "${r_res1[@]}")" "$(median "${r_resn[@]}")"
