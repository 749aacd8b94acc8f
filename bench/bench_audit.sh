#!/usr/bin/env bash
# Times zumelto-cli audit against convert --dry-run over the same 10,000 drawings and
# figures (the corpus copied round and round into one temporary folder), both on all
# cores, and prints both times and their ratio (target: audit within 1.5x).
# Usage: bench/bench_audit.sh [BUILD_DIR] (default build; configured as Release when it
# has no zumelto-cli yet). FILES=N changes the number of files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=${ZUMELTO_CORPUS_DIR:-../shared/corpus/files}
files=${FILES:-10000}

if [ ! -x "$build/src/zumelto-cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zumelto-cli >/dev/null
fi
cli=$(realpath "$build/src/zumelto-cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/zumelto-bench-audit.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

mapfile -t sources < <(ls "$corpus"/*.[jJ][wW][wWsS])
mkdir -p "$work/src" "$work/out"
for ((i = 0; i < files; i++)); do
  s=${sources[i % ${#sources[@]}]}
  cp "$s" "$work/src/f$i.${s##*.}"
done
total_mb=$(du -sm "$work/src" | cut -f1)
cat "$work"/src/* >/dev/null  # both start from a warm cache

cat >"$work/profile.json" <<'JSON'
{"zumelto_profile": 1, "name": "bench",
 "rules": {"mode": "pairs", "other": "ＭＳ ゴシック"},
 "standard": {"allowed_fonts": ["ＭＳ ゴシック"], "forbidden_characters": ["①-⑳"]}}
JSON

# The better of three runs each: a run this short swings with the machine.
best() { sort -n | head -1; }
time_dry() {
  for _ in 1 2 3; do
    local t; t=$(now)
    "$cli" convert --dry-run --other "ＭＳ ゴシック" --output-dir "$work/out" "$work/src" >/dev/null
    elapsed "$t"; echo
  done | best
}
time_audit() {
  for _ in 1 2 3; do
    local t; t=$(now)
    "$cli" audit "$@" "$work/src" >/dev/null || [ $? -eq 1 ]
    elapsed "$t"; echo
  done | best
}
t_dry=$(time_dry)
t_audit=$(time_audit)
t_profile=$(time_audit --profile "$work/profile.json" --html "$work/report.html" --force)

echo "files: $files ($total_mb MB), cores: $(nproc)"
echo "convert --dry-run:                $t_dry s"
echo "audit:                            $t_audit s  ($(awk -v a="$t_audit" -v b="$t_dry" 'BEGIN { printf "%.2f", a / b }')x)"
echo "audit --profile --html:           $t_profile s  ($(awk -v a="$t_profile" -v b="$t_dry" 'BEGIN { printf "%.2f", a / b }')x)"
