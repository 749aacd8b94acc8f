#!/usr/bin/env bash
# Runs two builds of zumelto-cli over the same inputs and fails when anything they write
# or print differs: for refactors that must change nothing a user sees.
#   convert, once as a table and once with --json, for each rule set below (every rule
#     mode, also given through settings files, the dimension and block switches off and
#     on, the write versions, a dry run, runs into a folder converted before, so that
#     backups are made and files are left unchanged), each into a folder of its own;
#   fonts, fonts --json and list (every --type) of the input folders;
#   info and info --json of every file.
# The inputs are the corpus drawings and figures, read where they are, and a scratch
# folder of damaged and DOS-era files made from them and from fuzz/seeds/legacy/.
# Usage: scripts/compare-builds.sh OLD_CLI NEW_CLI
# The corpus is ../shared/corpus/files, or $ZUMELTO_CORPUS_DIR. ZUMELTO_COMPARE_KEEP=1
# keeps the scratch folder (old/out and new/out hold what each build wrote and printed).
# The run logs are not compared (see below).
# Exit status: 0 when everything is the same, 1 on a difference, 2 when it cannot run.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_CLI NEW_CLI" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
repo=$PWD
corpus=$(realpath "${ZUMELTO_CORPUS_DIR:-../shared/corpus/files}")
for cli in "$1" "$2"; do
  if [ ! -x "$cli" ]; then
    echo "$0: $cli is not a program" >&2
    exit 2
  fi
done
start=$(date +%s.%N)

work=$(mktemp -d "${TMPDIR:-/tmp}/zumelto-compare.XXXXXX")
if [ "${ZUMELTO_COMPARE_KEEP:-0}" = 1 ]; then
  echo "scratch folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi
# Both programs under the same name (it is in their messages), and no settings of the
# user's: each finds an empty configuration folder.
for side in old new; do
  mkdir -p "$work/$side/bin" "$work/$side/out"
done
ln -s "$(realpath "$1")" "$work/old/bin/zumelto-cli"
ln -s "$(realpath "$2")" "$work/new/bin/zumelto-cli"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" APPDATA="$work/home/AppData"
mkdir -p "$XDG_CONFIG_HOME" "$APPDATA"

# The scratch inputs: the first three drawings and figures of the corpus cut at several
# lengths (in the signature, the header, the lists, the images), files with a foreign
# signature or version, the DOS-era seeds whole and cut around their last header block,
# and a folder below for --recursive.
damaged="$work/inputs/damaged"
mkdir -p "$damaged/sub"
cut() { head -c "$2" "$1" >"$3"; }
for ext in jww jws; do
  i=0
  while IFS= read -r file; do
    i=$((i + 1))
    size=$(stat -c %s "$file")
    for n in 0 11 12 100 $((size / 4)) $((size / 2)) $((size * 3 / 4)) $((size - 1)); do
      cut "$file" "$n" "$damaged/$ext$i-$n.$ext"
    done
  done < <(find "$corpus" -maxdepth 1 -type f -iname "*.$ext" | sort | head -n 3)
done
drawing=$(find "$corpus" -maxdepth 1 -type f -iname '*.jww' | sort | head -n 1)
figure=$(find "$corpus" -maxdepth 1 -type f -iname '*.jws' | sort | head -n 1)
cp "$drawing" "$damaged/sub/whole.jww"
cp "$figure" "$damaged/as-drawing.jww"
cp "$drawing" "$damaged/as-figure.jws"
printf 'JwwData.\x10\x27\x00\x00' >"$damaged/version-10000.jww"
echo "not a drawing" >"$damaged/note.txt"
cp "$repo/fuzz/seeds/legacy/plan.jwc" "$repo/fuzz/seeds/legacy/symbol.jwk" "$damaged/"
for n in 19 20 600 601; do cut "$repo/fuzz/seeds/legacy/plan.jwc" "$n" "$damaged/plan-$n.jwc"; done
for n in 200 201; do cut "$repo/fuzz/seeds/legacy/symbol.jwk" "$n" "$damaged/symbol-$n.jwk"; done
cp "$repo/fuzz/seeds/legacy/plan.jwc" "$damaged/plan-as-figure.jwk"

# Runs one command of the tool in both trees from their own folder, so that the relative
# paths it prints are the same; name is the file that keeps its output and exit status.
run() {
  local name=$1
  shift
  for side in old new; do
    (
      cd "$work/$side"
      set +e
      bin/zumelto-cli "$@" >"out/$name.out" 2>"out/$name.err"
      echo "exit $?" >>"out/$name.err"
    )
  done
}

# Converts the corpus under a rule set, as a table into out/NAME/ and as JSON into
# out/NAME.json/.
convert() {
  local name=$1
  shift
  mkdir -p "$work"/{old,new}/out/"$name" "$work"/{old,new}/out/"$name.json"
  run "$name.table" convert --output-dir "out/$name" "$@" "$corpus"
  run "$name.json" convert --json --output-dir "out/$name.json" "$@" "$corpus"
}

pair=(--pair "ＭＳ ゴシック" "ＭＳ 明朝")
# shellcheck disable=SC2034  # used through eval
seeds="$repo/fuzz/seeds/settings"
# NAME|ARGUMENTS, the arguments as the shell would read them. A settings file beside a
# switch is refused, and the refusal is compared too.
# shellcheck disable=SC2016  # expanded by eval
rule_sets=(
  'default|'
  'pair|--pair "ＭＳ ゴシック" "ＭＳ 明朝"'
  'pairs-other|--pair 6 Arial --pair "ＭＳ ゴシック" "ＭＳ 明朝" --pair Arial 6 --other 游明朝'
  'other|--other Arial'
  'group|--mode group --group 0 "ＭＳ 明朝" --group 1 Arial --group A 游明朝 --group F 6'
  'layer|--mode layer --layer 0 0 "ＭＳ 明朝" --layer 0 1 Arial --layer 1 0 游明朝 --layer F F 6'
  'color|--mode color --color 1 "ＭＳ 明朝" --color 2 Arial --color 9 游明朝 --color 101 6 --color 356 X'
  'settings-pairs|--settings "$seeds/pairs.ini"'
  'settings-layer|--settings "$seeds/layer.ini"'
)
switches=('plain|' 'dims|--dimensions' 'blocks|--blocks' 'both|--dimensions --blocks')
args=()
for rules in "${rule_sets[@]}"; do
  for switch in "${switches[@]}"; do
    eval "args=(${rules#*|} ${switch#*|})"
    convert "${rules%%|*}-${switch%%|*}" "${args[@]}"
  done
done
for version in 220 230 250 300 351 420 500 600 700; do
  convert "version-$version" "${pair[@]}" --blocks --write-version "$version"
done
convert dry-run "${pair[@]}" --dry-run

# Again into folders converted before: unchanged files, then backups, kept or dropped.
run again-unchanged convert --output-dir out/pair-plain "${pair[@]}" "$corpus"
run again-other convert --output-dir out/pair-plain --other Arial "$corpus"
run again-backups-0 convert --output-dir out/pair-plain --backups 0 --mode group --group 0 X "$corpus"
run again-backups-2 convert --json --output-dir out/pair-plain --backups 2 "${pair[@]}" --blocks "$corpus"
run again-versions convert --output-dir out/version-700 --write-version 600 "$corpus"

# The scratch folder: failures and their reasons, with and without subfolders.
for side in old new; do mkdir -p "$work/$side/out/damaged" "$work/$side/out/damaged-recursive"; done
run damaged.table convert --output-dir out/damaged "${pair[@]}" "$damaged"
run damaged.json convert --json --output-dir out/damaged-recursive --recursive "${pair[@]}" "$damaged"

for folder in "$corpus" "$damaged"; do
  tag=$(basename "$folder")
  run "fonts-$tag" fonts "$folder"
  run "fonts-$tag.json" fonts --json "$folder"
  for type in all jw jww jws jwc jwk; do
    run "list-$tag-$type" list --type "$type" "$folder"
    run "list-$tag-$type.json" list --json --type "$type" "$folder"
  done
  run "list-$tag" list "$folder"
done
run fonts-recursive fonts "$damaged/sub" "$drawing"

i=0
while IFS= read -r -d '' file; do
  i=$((i + 1))
  run "info-$i" info "$file"
  run "info-$i.json" info --json "$file"
done < <(find "$corpus" "$damaged" -type f -print0 | sort -z)

# The run logs, and what names them (the "run log:" line, the "log" of a JSON document),
# are left out of the comparison: each log holds its own run's times, and builds from
# before the log write none. Every drawing, backup and other line is compared.
for side in old new; do
  find "$work/$side/out" -name 'zumelto-*.log.jsonl' -type f -delete
  find "$work/$side/out" -maxdepth 1 -name '*.out' -type f -exec \
    sed -i -e '/^run log: /d' -e 's/,"log":\("[^"]*"\|null\)}$/}/' {} +
done

# Nothing to compare when the baseline itself did not work.
if ! grep -qx 'exit 0' "$work/old/out/pair-plain.table.err" ||
  [ "$(find "$work/old/out/pair-plain" -type f | wc -l)" -eq 0 ]; then
  echo "$0: $1 did not convert the corpus:" >&2
  cat "$work/old/out/pair-plain.table.err" >&2
  exit 2
fi

runs=$(find "$work/old/out" -maxdepth 1 -name '*.err' | wc -l)
written=$(find "$work/old/out" -mindepth 2 -type f | wc -l)
seconds=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
if diff -r "$work/old/out" "$work/new/out" >"$work/diff"; then
  echo "same: $runs runs, $written files written, $seconds s"
  exit 0
fi
echo "DIFFERENT ($runs runs, $written files written by the old build, $seconds s):"
head -n 200 "$work/diff"
exit 1
