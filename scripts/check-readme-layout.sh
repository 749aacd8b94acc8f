#!/usr/bin/env bash
# Fails when the README's "Layout" section and the tree disagree: every folder of the
# tree (the top level, and one level down in src/, tests/ and packaging/) must be named
# there, and every path it names in backticks must exist.
set -euo pipefail
cd "$(dirname "$0")/.."
section=$(awk '/^## Layout/{on=1; next} /^## /{on=0} on' README.md)
if [ -z "$section" ]; then
  echo "README.md has no Layout section" >&2
  exit 1
fi
status=0
# Paths in backticks that look like paths of the tree: a folder with a slash, or a file
# named with its folder (src/util/fileutil.h); bare file names are looked for anywhere.
while IFS= read -r name; do
  case "$name" in
    */*) [ -e "${name%/}" ] || { echo "named but missing: $name" >&2; status=1; } ;;
    *.*) [ -n "$(git ls-files "*/$name" "$name")" ] ||
           { echo "named but missing: $name" >&2; status=1; } ;;
  esac
done < <(grep -o '`[^`]*`' <<<"$section" | tr -d '`' | grep -E '^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.*-]*)*$' |
         grep -E '/|\.(h|cpp|sh|cmake|wxs|ico|svg|md|inc)$' | grep -v '\*' | sort -u)
# Every folder the tree holds is named.
for dir in $(git ls-files | awk -F/ 'NF>1{print $1"/"} NF>2 && ($1=="src"||$1=="tests"||$1=="packaging"){print $1"/"$2"/"}' | sort -u); do
  grep -qF "\`$dir" <<<"$section" || { echo "not in the Layout section: $dir" >&2; status=1; }
done
exit $status
